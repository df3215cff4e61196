/*
 * Tests for ListSources, GroupBySharedOutput and FirstExistingOutput. The Planning fixture makes a
 * fresh folder with mkdtemp in SetUp, fills it with a small tree of raw-named files, and removes
 * it in TearDown. Each test passes absolute paths under root_ and compares results made relative
 * to root_ by Outputs. The grouping and first-existing tests build PlannedFile values with To,
 * where only the source and dest_file fields matter.
 */
#include "ConversionPlan.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Format indices passed as the last argument of ListSources; Outputs expects every output to end
// in ".png", so the tests that inspect outputs pass kPng.
constexpr int kJpeg = 0;
constexpr int kPng = 3;

class Planning : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place in pattern's buffer, so afterwards pattern holds
        // the created folder's path; a failed ASSERT here stops the test before any file is made.
        std::string pattern = (fs::temp_directory_path() / "plan-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The trailing separator lets root_.size() strip "root/" whole, leaving relative keys such
        // as "in/a.NEF".
        root_ = pattern + "/";
        // Extensions in three letter cases, a nested folder, a dot folder and a non-raw c.jpg;
        // other/a.NEF shares its name with in/a.NEF so two sources can land on one output.
        for (const char* file : {"in/a.NEF", "in/b.nef", "in/c.jpg", "in/sub/deep/d.Nef", "in/.hidden/e.NEF",
                                 "other/x.txt", "other/a.NEF"}) {
            Touch(root_ + file);
        }
    }
    void TearDown() override { fs::remove_all(root_); }

    static void Touch(const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        // The temporary stream writes and closes at the end of this statement, so the file is
        // complete before the test body runs.
        std::ofstream(path) << "raw";
    }

    // Source (relative to the test folder) -> output (relative to the test folder).
    std::map<std::string, std::string> Outputs(const SourceList& list) const
    {
        std::map<std::string, std::string> outputs;
        for (const PlannedFile& file : list.files) {
            // Each planned file must keep dest_file equal to dest_folder plus file_name with its
            // extension swapped to ".png".
            EXPECT_EQ(file.dest_file, file.dest_folder + fs::path(file.file_name).replace_extension(".png").string());
            // Keyed by source, so a source planned twice would silently collapse; the size check
            // in the first test covers that.
            outputs[file.source.substr(root_.size())] = file.dest_file.substr(root_.size());
        }
        return outputs;
    }

    std::string root_;
};

TEST_F(Planning, ListsFolderFindingsAndNamedFilesOnceEach)
{
    // "in" is given twice and in/a.NEF is also named on its own; other/x.txt is taken although it
    // is no NEF, because it is named, and false means flat output.
    const SourceList list = ListSources({root_ + "in", root_ + "in/a.NEF", root_ + "other/x.txt", root_ + "in"},
                                        root_ + "out", false, kPng);

    EXPECT_EQ(list.missing_input, "");
    EXPECT_EQ(Outputs(list), (std::map<std::string, std::string>{{"in/a.NEF", "out/a.png"},
                                                                  {"in/b.nef", "out/b.png"},
                                                                  {"in/sub/deep/d.Nef", "out/d.png"},
                                                                  {"other/x.txt", "out/x.png"}}));
    // The map hides duplicates, so this count is what proves each source appears once despite the
    // repeated inputs.
    ASSERT_EQ(list.files.size(), 4U);
    EXPECT_EQ(list.files.back().source, root_ + "other/x.txt");  // the order of the inputs holds
}

TEST_F(Planning, KeepTreeMirrorsTheFoldersBelowEachFolderInput)
{
    for (const std::string& input : {root_ + "in", root_ + "in/"}) {
        // With and without a trailing separator, files below the folder input keep their
        // subfolders under out/, while the named file other/a.NEF goes straight into out/ and so
        // shares out/a.png with in/a.NEF.
        const SourceList list = ListSources({input, root_ + "other/a.NEF"}, root_ + "out/", true, kPng);

        EXPECT_EQ(Outputs(list), (std::map<std::string, std::string>{{"in/a.NEF", "out/a.png"},
                                                                      {"in/b.nef", "out/b.png"},
                                                                      {"in/sub/deep/d.Nef", "out/sub/deep/d.png"},
                                                                      {"other/a.NEF", "out/a.png"}}))
            << input;
    }
}

TEST_F(Planning, NamesTheFirstInputThatIsNeitherFileNorFolder)
{
    // Of two missing inputs only the first, gone.NEF, is reported.
    const SourceList list = ListSources({root_ + "in/a.NEF", root_ + "gone.NEF", root_ + "gone-too"}, root_ + "out",
                                        false, kJpeg);

    EXPECT_EQ(list.missing_input, root_ + "gone.NEF");
}

// Fields in order: source, file_name (the source again), an empty dest_folder, dest_file.
PlannedFile To(const std::string& source, const std::string& dest_file) { return {source, source, "", dest_file}; }

std::vector<std::vector<std::string>> Sources(const std::vector<std::vector<PlannedFile>>& groups)
{
    std::vector<std::vector<std::string>> sources;
    for (const auto& group : groups) {
        sources.emplace_back();
        for (const PlannedFile& file : group) sources.back().push_back(file.source);
    }
    return sources;
}

TEST(Grouping, KeepsFilesOfOneOutputTogetherInListOrder)
{
    // Groups come in order of each output's first appearance: X at a, Y at b, Z at d.
    const auto groups = GroupBySharedOutput(
        {To("a", "X"), To("b", "Y"), To("c", "X"), To("d", "Z"), To("e", "Y"), To("f", "X")});

    EXPECT_EQ(Sources(groups), (std::vector<std::vector<std::string>>{{"a", "c", "f"}, {"b", "e"}, {"d"}}));
}

TEST_F(Planning, FirstExistingOutputFollowsListOrderAndCountsFilesOnly)
{
    Touch(root_ + "out/second.jpg");
    Touch(root_ + "out/third.jpg");
    // first.jpg exists only as a folder and must not count; third.jpg is expected because it comes
    // before second.jpg in the list, not because of when it was made.
    fs::create_directories(root_ + "out/first.jpg");  // a folder is no output

    EXPECT_EQ(FirstExistingOutput({To("1", root_ + "out/first.jpg"), To("2", root_ + "out/third.jpg"),
                                   To("3", root_ + "out/second.jpg")}),
              root_ + "out/third.jpg");
    // With no file at any output the result is an empty string.
    EXPECT_EQ(FirstExistingOutput({To("1", root_ + "out/first.jpg"), To("2", root_ + "out/none.jpg")}), "");
}

}  // namespace
