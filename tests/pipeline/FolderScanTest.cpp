/*
 * Tests the raw-file scan helpers: JoinPath and HasNefExtension through parameter tables, and
 * ScanFolderForRawFiles on real folder trees built in a fresh scratch folder for each test. Each
 * FolderScanTest builds files, folders and symbolic links with the Make helpers, then calls Scan
 * or ScanSorted. Both collect every path the callback receives, relative to the root. Sorting is
 * used where only the set of paths matters, and one test keeps the callback order to check that
 * the walk is depth first.
 */
#include "FolderScan.h"

#include "fakes/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct JoinCase {
    std::string folder;
    std::string name;
    std::string joined;
};

class JoinPathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathTest, PutsOneSeparatorBetween)
{
    EXPECT_EQ(JoinPath(GetParam().folder, GetParam().name), GetParam().joined);
}

// A separator is added only when the folder lacks a trailing one, so "/" gives a single slash.
// "/raw//" is kept as given, which shows separators already present are never collapsed.
INSTANTIATE_TEST_SUITE_P(Paths, JoinPathTest,
                         ::testing::ValuesIn(std::vector<JoinCase>{
                             {"/raw", "a.nef", "/raw/a.nef"},
                             {"/raw/", "a.nef", "/raw/a.nef"},
                             {"/", "a.nef", "/a.nef"},
                             {"/raw//", "a.nef", "/raw//a.nef"},
                         }));

struct ExtensionCase {
    std::string name;
    bool is_nef;
};

class HasNefExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(HasNefExtensionTest, LooksAtTheLastDotOnly)
{
    EXPECT_EQ(HasNefExtension(GetParam().name), GetParam().is_nef) << GetParam().name;
}

// Only the text after the last dot is compared, ignoring ASCII letter case. "archive.jpg.nef"
// passes, and so does a name that is only ".nef". "x.nef.bak", a trailing space and a bare "nef"
// with no dot all fail.
INSTANTIATE_TEST_SUITE_P(Names, HasNefExtensionTest,
                         ::testing::ValuesIn(std::vector<ExtensionCase>{
                             {"a.nef", true},
                             {"DSC_0001.NEF", true},
                             {"x.Nef", true},
                             {".nef", true},
                             {"archive.jpg.nef", true},
                             {"x.nef.bak", false},
                             {"x.nefx", false},
                             {"x.ne", false},
                             {"nef", false},
                             {"x.", false},
                             {"x.NEF ", false},
                             {"x.n\xC3\x89" "f", false},  // an accented capital E is not lowered
                         }));

// A temporary folder tree, removed at the end of each test.
class FolderScanTest : public ::testing::Test {
protected:
    // Parent folders are made first so a name such as "sub/d.nef" works, and each file holds three
    // bytes so it is never empty.
    void MakeFile(const std::string& relative) const
    {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << "raw";
    }
    void MakeFolder(const std::string& relative) const { fs::create_directories(root_ / relative); }
    // A relative target such as ".." is resolved from the link's own folder, not from the root.
    void MakeLink(const std::string& relative, const fs::path& target) const
    {
        fs::create_symlink(target, root_ / relative);
    }

    // The scan's paths relative to the root folder, in the order found.
    std::vector<std::string> Scan(const std::string& start) const
    {
        std::vector<std::string> found;
        ScanFolderForRawFiles(start, [&](const std::string& path) {
            // Every path must lie below root_, which also keeps the substr after it in range; the
            // +1 drops the separator.
            EXPECT_TRUE(path.starts_with(root_.string() + "/")) << path;
            found.push_back(path.substr(root_.string().size() + 1));
        });
        return found;
    }
    std::vector<std::string> ScanSorted() const
    {
        std::vector<std::string> found = Scan(root_.string());
        std::sort(found.begin(), found.end());
        return found;
    }

    ScratchFolder scratch_;
    // Declared after scratch_, so the scratch folder already exists when its path is read.
    const fs::path root_ = scratch_.Path();
};

TEST_F(FolderScanTest, TakesNefFilesInAnyLetterCaseAndNothingElse)
{
    for (const char* name : {"a.nef", "B.NEF", "c.Nef", "c.jpg", "x.nef.bak", "x.nefx", "nef", "NEF", "sub/d.nef"})
        MakeFile(name);
    // The expected list is in byte order, so upper-case "B.NEF" sorts before "a.nef". The folder
    // "sub" is entered, while "nef" and "NEF" fail because they have no dot.
    EXPECT_EQ(ScanSorted(), (std::vector<std::string>{"B.NEF", "a.nef", "c.Nef", "sub/d.nef"}));
}

TEST_F(FolderScanTest, ScansAFolderNamedLikeARawFileButDoesNotTakeIt)
{
    MakeFile("shots.nef/e.nef");
    MakeFolder("empty.NEF");
    // A folder whose name ends in ".nef" is entered for its files but never reported itself, even
    // when it is empty.
    EXPECT_EQ(ScanSorted(), (std::vector<std::string>{"shots.nef/e.nef"}));
}

TEST_F(FolderScanTest, TakesHiddenFilesButPassesOverFoldersBeginningWithADot)
{
    MakeFile(".hidden.nef");
    MakeFile(".cache/x.nef");
    MakeFile(".cache/below/y.nef");
    MakeFile("sub/.git/z.nef");
    MakeFile("sub/s.nef");
    // The dot rule applies to folders only, and at any depth: ".cache" and "sub/.git" are skipped
    // with everything below them, while the file ".hidden.nef" is taken.
    EXPECT_EQ(ScanSorted(), (std::vector<std::string>{".hidden.nef", "sub/s.nef"}));
}

TEST_F(FolderScanTest, EndsOnALinkBackToAParentFolder)
{
    MakeFile("a.nef");
    MakeFile("sub/s.nef");
    MakeLink("sub/up", "..");
    MakeLink("sub/self", ".");
    MakeFile("sub/deeper/d.nef");
    MakeLink("sub/deeper/top", root_);
    // Each of the three links points at the root or at a folder on the current path. Each file
    // appearing exactly once shows the walk neither loops nor repeats through them.
    EXPECT_EQ(ScanSorted(), (std::vector<std::string>{"a.nef", "sub/deeper/d.nef", "sub/s.nef"}));
}

TEST_F(FolderScanTest, FollowsALinkToAFolderOutsideTheTree)
{
    MakeFile("outside/o.nef");
    MakeFolder("tree");
    MakeLink("tree/linked", root_ / "outside");
    // Starting at "tree", the file is reported under the link's name, not under "outside".
    EXPECT_EQ(Scan((root_ / "tree").string()), (std::vector<std::string>{"tree/linked/o.nef"}));
}

TEST_F(FolderScanTest, GoesDepthFirstInTheOrderOfTheEntries)
{
    for (const char* name : {"a.nef", "m.nef", "z.nef", "sub/s1.nef", "sub/s2.nef", "sub/inner/i.nef"}) MakeFile(name);
    const std::vector<std::string> found = Scan(root_.string());
    ASSERT_EQ(found.size(), 6u);
    // Everything below sub comes in one run, with inner's file within it, not after the top level.
    std::vector<std::size_t> below_sub;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].starts_with("sub/")) below_sub.push_back(i);
    ASSERT_EQ(below_sub.size(), 3u);
    // Three entries below sub whose first and last indices differ by 2 must be consecutive, so no
    // top-level entry came between them.
    EXPECT_EQ(below_sub.back() - below_sub.front(), 2u);
}

TEST_F(FolderScanTest, GivesTheSamePathsWithOrWithoutATrailingSeparator)
{
    MakeFile("a.nef");
    MakeFile("sub/b.nef");
    // Matching the scan of the bare root shows that the trailing "/" yields no doubled separator
    // in the paths.
    std::vector<std::string> with_separator = Scan(root_.string() + "/");
    std::sort(with_separator.begin(), with_separator.end());
    EXPECT_EQ(with_separator, ScanSorted());
}

TEST_F(FolderScanTest, FindsNothingInAMissingFolder)
{
    // A missing folder and a path that names a plain file both give no paths and raise nothing.
    EXPECT_TRUE(Scan((root_ / "missing").string()).empty());
    MakeFile("plain.nef");
    EXPECT_TRUE(Scan((root_ / "plain.nef").string()).empty());
}
