/*
 * Exercises the batch conversion started by ConvertButtonClick on a FakeConverterWindow, which
 * records every question, information, error, caption and enabled state the window would show. The
 * first group checks the folder and output validations that end a batch before any work. The
 * second calls WriteOutputFileChecked directly for each format index, against one TIFF that is
 * decoded once per suite. The third runs whole batches through the real decoder on sample NEF
 * files. FullDisk and ScopedTmpdir stage a full disk and an unusable temporary folder, and tests
 * that need samples or a decoded TIFF skip themselves when these are absent.
 */
#include "BatchConversion.h"

#include "FileSystem.h"
#include "Process.h"
#include "ProgramFolder.h"
#include "TiffImaging.h"
#include "WorkingFiles.h"
#include "fakes/FakeConverterWindow.h"
#include "fakes/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSamples = QUORVANE_SAMPLES_DIR;
const fs::path kLandscape = kSamples / "synthetic/landscape-640x424.NEF";
const fs::path kPortrait = kSamples / "synthetic/portrait-rot90-640x424.NEF";
// Raw file the decoder refuses, used to end a batch partway through.
const fs::path kUndecodable = kSamples / "bad/d70s-no-raw-data.nef";

void WriteText(const fs::path& path, const std::string& text)
{
    // Parents are created first so that a case can place a file several folders deep inside a
    // fresh scratch folder.
    fs::create_directories(path.parent_path());
    WriteWholeFile(path, text);
}

void CopyInto(const fs::path& source, const fs::path& target)
{
    fs::create_directories(target.parent_path());
    // overwrite_existing lets a target be refreshed from a sample without failing when it already
    // exists.
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

// Width and height from a BMP's header (bottom-up rows: a positive height).
std::pair<std::int32_t, std::int32_t> BmpSize(const std::string& path)
{
    // Reads the whole file and takes the two little-endian 32-bit fields at offsets 18 and 22. A
    // file shorter than 26 bytes, or one not starting with "BM", yields {0, 0}, which never
    // matches a real size.
    const std::string bytes = ReadWholeFile(path);
    if (bytes.size() < 26 || bytes.compare(0, 2, "BM") != 0) return {0, 0};
    const auto at = [&](std::size_t offset) {
        std::uint32_t value = 0;
        // Assembles four bytes least significant first, so 0x80 0x02 0x00 0x00 gives 640. The
        // unsigned char cast keeps bytes above 0x7F from sign-extending.
        for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
        return static_cast<std::int32_t>(value);
    };
    return {at(18), at(22)};
}

// Every file written from now until the end of the scope may hold at most a few bytes, as on a
// full disk; the write that goes beyond fails with EFBIG.
class FullDisk {
public:
    // Lowers only the soft file-size limit, to 64 bytes, and keeps the hard limit so that the
    // destructor can raise it back.
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Without ignoring SIGXFSZ, the first write past the limit would kill the test process
        // instead of failing with EFBIG.
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    // Copying is refused so that each saved limit and handler is restored exactly once.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

bool SamplesPresent() { return fs::exists(kLandscape) && fs::exists(kPortrait) && fs::exists(kUndecodable); }

// Pointing App_Path at the test program's folder makes the batch use the decoder delivered beside
// the tests.
FakeConverterWindow WindowOnDecoder()
{
    FakeConverterWindow window;
    window.App_Path = ProgramFolder();
    return window;
}

// Temp_File and Temp_TIFF keep their last values after a batch, so checking those paths shows that
// the working copies were removed.
void ExpectNoWorkingFilesLeft(const FakeConverterWindow& window)
{
    EXPECT_FALSE(fs::exists(window.Temp_File)) << window.Temp_File;
    EXPECT_FALSE(fs::exists(window.Temp_TIFF)) << window.Temp_TIFF;
}

// ---- The checks before a batch: each ends it with its one message, the window never busy. ----

struct ValidationCase {
    const char* name;
    int rows;                              // rows a.NEF, b.NEF, c.NEF ... from the same folder
    std::string folder_text;               // "{root}" stands for the test's folder
    std::vector<std::string> existing;     // files present in {root}/out beforehand
    // The window's format choice; 3 makes the overwrite cases check a.png, b.png and c.png.
    int format_index;
    // Replies to the confirmation questions in order; a case whose batch asks nothing leaves it
    // empty.
    std::deque<bool> answers;
    // Folder text expected after the click, once the window has trimmed it.
    std::string trimmed_text;
    std::string dest_folder;               // empty: not set
    // Expected questions, compared after "{root}" is expanded; informations are compared as
    // written because none of them holds a path.
    std::vector<std::string> questions;
    std::vector<std::string> informations;
};

// Replaces each "{root}" (6 characters) and resumes the search after the inserted text, so a root
// that itself contained "{root}" is not expanded again. For example, "{root}/out" with root "/s"
// becomes "/s/out".
std::string Expand(std::string text, const std::string& root)
{
    for (std::size_t at = text.find("{root}"); at != std::string::npos; at = text.find("{root}", at + root.size()))
        text.replace(at, 6, root);
    return text;
}

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const ValidationCase& c, std::ostream* out) { *out << c.name; }

class BatchValidation : public testing::TestWithParam<ValidationCase> {};

TEST_P(BatchValidation, AnswersAndEndsBeforeAnyWork)
{
    const ValidationCase& c = GetParam();
    ScratchFolder root;
    const std::string r = root.Path();
    fs::create_directories(root.File("out"));
    // Only FailedCreation uses this file: creating "{root}/file/sub" must fail because one of its
    // parents is not a folder.
    WriteText(root.File("file"), "a file where a folder should be");
    for (const std::string& name : c.existing) WriteText(root.File("out/" + name), "old output");

    FakeConverterWindow window;
    // Rows point into "{root}/src/", which is never created, so validation must end the batch
    // before any source is read.
    for (int i = 0; i < c.rows; ++i) window.rows.push_back({std::string(1, static_cast<char>('a' + i)) + ".NEF", r + "/src/"});
    window.folder_text = Expand(c.folder_text, r);
    window.format_index = c.format_index;
    window.confirm_answers = c.answers;

    window.ConvertButtonClick();

    EXPECT_EQ(window.folder_text, Expand(c.trimmed_text, r));
    EXPECT_EQ(window.Dest_Folder, Expand(c.dest_folder, r));
    std::vector<std::string> questions;
    for (const std::string& q : c.questions) questions.push_back(Expand(q, r));
    EXPECT_EQ(window.questions, questions);
    EXPECT_EQ(window.informations, c.informations);
    EXPECT_TRUE(window.errors.empty());
    // No enabled state, caption or opened file means the window was never made busy and nothing
    // was converted.
    EXPECT_TRUE(window.enabled_states.empty());
    EXPECT_TRUE(window.captions.empty());
    EXPECT_TRUE(window.shell_opened.empty());
    // The output folder must hold exactly the files placed there beforehand.
    EXPECT_EQ(NamesIn(root.File("out")), std::set<std::string>(c.existing.begin(), c.existing.end()));
    EXPECT_FALSE(fs::exists(root.File("new")));
}

// With a.png absent and both b.png and c.png present, only the first existing output, b.png, is
// named, and the question is asked once.
const std::string kOverwriteB = "Some output files already exist, such as \"{root}/out/b.png\", do you want to overwrite it?";

// In BlankFolderTextIsCleared the control character 0x1F is trimmed along with the blanks, leaving
// an empty text. EmptyListTrimsTheFolderText shows that trimming happens even when the batch ends
// at the first check, before Dest_Folder is set. TrailingSeparatorIsNotDoubled shows that
// Dest_Folder gains a "/" only when the text lacks one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchValidation,
    testing::ValuesIn(std::vector<ValidationCase>{
        {"EmptyListTrimsTheFolderText", 0, " \t{root}/out\r\n", {}, 0, {}, "{root}/out", "", {},
         {"Please select one or more NEF image files."}},
        {"BlankFolderTextIsCleared", 2, " \t\r\n\x1f ", {}, 0, {}, "", "", {}, {"Please input a output folder."}},
        {"DeclinedOverwriteNamesTheFirstExistingOutputOnce", 3, "{root}/out", {"a.jpg", "b.png", "c.png"}, 3,
         {false}, "{root}/out", "{root}/out/", {kOverwriteB}, {}},
        {"TrailingSeparatorIsNotDoubled", 3, "{root}/out/", {"a.jpg", "b.png", "c.png"}, 3, {false}, "{root}/out/",
         "{root}/out/", {kOverwriteB}, {}},
        {"DeclinedCreationNamesTheTrimmedText", 1, "  {root}/new/Café\t", {}, 0, {false}, "{root}/new/Café",
         "{root}/new/Café/", {"The output folder \"{root}/new/Café\" does not exist, do you want to create it?"}, {}},
        // Tests run as root, for whom a read-only parent is no obstacle: a file where a parent
        // folder should be makes the creation fail instead.
        {"FailedCreation", 1, "{root}/file/sub", {}, 0, {true}, "{root}/file/sub", "{root}/file/sub/",
         {"The output folder \"{root}/file/sub\" does not exist, do you want to create it?"},
         {"The output folder does not exist."}},
    }),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

// ---- The writer switch and its success test. ----

struct WriterCase {
    const char* name;
    int format_index;
    std::string magic;  // how the written file starts
};

void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.name; }

class OutputWriter : public testing::TestWithParam<WriterCase> {
protected:
    static void SetUpTestSuite()
    {
        InstallSilentTiffHandlers();
        // Without the sample no TIFF is made, and SetUp then skips every test of the suite.
        if (!fs::exists(kLandscape)) return;
        tiff_folder_ = new ScratchFolder;
        const std::string raw = tiff_folder_->File("picture.NEF");
        CopyInto(kLandscape, raw);
        // Decodes once per suite with -T; the result is expected as "picture.tiff" beside the raw
        // file, the name Tiff() gives. If the process cannot start or fails, no TIFF exists and
        // the tests skip.
        const auto pid = StartHiddenProcess({ProgramFolder() + "dcraw", "-T", raw});
        if (pid) WaitForProcess(*pid);
    }
    static void TearDownTestSuite()
    {
        delete tiff_folder_;
        tiff_folder_ = nullptr;
    }
    void SetUp() override
    {
        if (tiff_folder_ == nullptr || !fs::exists(Tiff())) GTEST_SKIP() << "no decoded sample (" << kLandscape << ")";
        // Each test starts with an older output at the target, so that both replacement and
        // preservation can be seen.
        WriteText(Output(), "old output");
    }
    // The TIFF lives in a suite-wide folder shared by all formats, while out_ is fresh for each
    // test.
    static std::string Tiff() { return tiff_folder_->File("picture.tiff"); }
    std::string Output() const { return out_.File("picture.out"); }

    static inline ScratchFolder* tiff_folder_ = nullptr;
    ScratchFolder out_;
};

TEST_P(OutputWriter, ReplacesAnOlderOutputEveryTime)
{
    // Writing twice shows that a second write replaces the first one's output, not only the "old
    // output" file.
    for (int time = 0; time < 2; ++time) {
        EXPECT_TRUE(WriteOutputFileChecked(GetParam().format_index, Tiff(), Output()));
        EXPECT_EQ(ReadWholeFile(Output()).substr(0, GetParam().magic.size()), GetParam().magic);
    }
    if (GetParam().format_index == 4) {
        EXPECT_EQ(ReadWholeFile(Output()), ReadWholeFile(Tiff()));  // the decoder's TIFF itself
    }
    // Only the target remains, so no working or partial file is left beside it.
    EXPECT_EQ(out_.Names(), std::set<std::string>{"picture.out"});
}

TEST_P(OutputWriter, AFailedWriteLeavesTheOlderOutputAndDoesNotCount)
{
    bool written = true;
    {
        // The guard's scope ends before the checks, so only the write runs under the 64-byte
        // limit.
        FullDisk full;
        written = WriteOutputFileChecked(GetParam().format_index, Tiff(), Output());
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadWholeFile(Output()), "old output");
    // Nothing but the old output is left, even after the failed write.
    EXPECT_EQ(out_.Names(), std::set<std::string>{"picture.out"});
}

TEST_P(OutputWriter, AnUnreadableTiffWritesNothing)
{
    WriteText(out_.File("broken.tiff"), "not a picture");
    // A missing TIFF fails for every index, including 4.
    EXPECT_FALSE(WriteOutputFileChecked(GetParam().format_index, out_.File("missing.tiff"), Output()));
    // Index 4's output is the TIFF's own bytes, as the test above shows, so a non-picture input is
    // checked only for the decoded formats.
    if (GetParam().format_index != 4) {
        EXPECT_FALSE(WriteOutputFileChecked(GetParam().format_index, out_.File("broken.tiff"), Output()));
    }
    EXPECT_EQ(ReadWholeFile(Output()), "old output");
}

// Each magic is the standard signature of the named format. Indices 7 and -1, both outside 0 to 4,
// produce the JPEG signature.
INSTANTIATE_TEST_SUITE_P(Formats, OutputWriter,
                         testing::ValuesIn(std::vector<WriterCase>{
                             {"Jpeg", 0, "\xFF\xD8\xFF"},
                             {"Bmp", 1, "BM"},
                             {"Gif", 2, "GIF8"},
                             {"Png", 3, "\x89PNG\r\n\x1A\n"},
                             {"Tiff", 4, std::string("II*\0", 4)},
                             {"UnknownIndexIsJpeg", 7, "\xFF\xD8\xFF"},
                             {"NegativeIndexIsJpeg", -1, "\xFF\xD8\xFF"},
                         }),
                         [](const testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// ---- Whole batches on the real decoder. ----

class Batch : public testing::Test {
protected:
    void SetUp() override
    {
        // Every batch test needs all three samples.
        if (!SamplesPresent()) GTEST_SKIP() << "samples absent: " << kSamples;
        fs::create_directories(root_.File("out"));
        // The output folder already exists, so no creation question is asked.
        window_.folder_text = root_.File("out");
    }
    // Copies a sample under a new name and adds its row as the name plus a folder ending in "/".
    void AddRow(const fs::path& sample, const std::string& folder, const std::string& name)
    {
        CopyInto(sample, root_.File(folder + "/" + name));
        window_.rows.push_back({name, root_.File(folder) + "/"});
    }
    std::string Out(const std::string& name) const { return root_.File("out/" + name); }

    ScratchFolder root_;
    FakeConverterWindow window_ = WindowOnDecoder();
};

TEST_F(Batch, TwoSourcesOfOneNameShareTheOutputAndBothCount)
{
    AddRow(kLandscape, "one", "shot.NEF");
    // Both rows are "shot.NEF" in different folders, so both write out/shot.bmp. Since that file
    // did not exist at the start, no overwrite question is asked and confirm_answers can stay
    // empty.
    AddRow(kPortrait, "two", "shot.NEF");
    window_.format_index = 1;
    std::set<std::string> temp_names;
    // Records the working name at each pump while a row is selected, to count how many names the
    // batch used.
    window_.on_pump = [&] {
        if (window_.selected_row >= 0) temp_names.insert(window_.Temp_File);
    };

    window_.ConvertButtonClick();

    EXPECT_TRUE(window_.errors.empty());
    EXPECT_EQ(window_.informations, std::vector<std::string>{"Successfully convert 2 file(s)."});
    EXPECT_EQ(window_.shell_opened, std::vector<std::string>{Out("shot.bmp")});
    EXPECT_EQ(NamesIn(root_.File("out")), std::set<std::string>{"shot.bmp"});
    // 424 wide and 640 high: the rotated portrait, written second, replaced the landscape's
    // output.
    EXPECT_EQ(BmpSize(Out("shot.bmp")), std::make_pair(424, 640));  // the later, portrait source
    // One caption per row started, then the plain title once the batch ends.
    EXPECT_EQ(window_.captions, (std::vector<std::string>{"Quorvane - Converting shot.NEF",
                                                          "Quorvane - Converting shot.NEF", "Quorvane"}));
    // Disabled for the batch, then enabled again at its end.
    EXPECT_EQ(window_.enabled_states, (std::vector<bool>{false, true}));
    EXPECT_EQ(window_.edit_colour, EditColour::Window);
    EXPECT_EQ(temp_names.size(), 1u);  // one working name serves the whole batch
    ExpectNoWorkingFilesLeft(window_);
}

TEST_F(Batch, DecoderFailureAtTheThirdOfFiveEndsTheBatch)
{
    AddRow(kLandscape, "src", "r1.NEF");
    AddRow(kPortrait, "src", "r2.NEF");
    // Undecodable third row; rows 4 and 5 must never be converted.
    AddRow(kUndecodable, "src", "r3.nef");
    AddRow(kLandscape, "src", "r4.NEF");
    AddRow(kPortrait, "src", "r5.NEF");

    window_.ConvertButtonClick();

    EXPECT_EQ(NamesIn(root_.File("out")), (std::set<std::string>{"r1.jpg", "r2.jpg"}));
    ASSERT_EQ(window_.errors.size(), 1u);  // the decoder run's own report
    // The message comes from the decoder run and names the source file, not the working copy.
    EXPECT_NE(window_.errors[0].find(root_.File("src/r3.nef")), std::string::npos) << window_.errors[0];
    EXPECT_TRUE(window_.informations.empty());
    EXPECT_TRUE(window_.shell_opened.empty());
    EXPECT_EQ(window_.captions.back(), "Quorvane");
    EXPECT_EQ(window_.captions.size(), 4u);  // three rows started, then the title again
    // Zero-based: the third row stays selected where the batch stopped.
    EXPECT_EQ(window_.selected_row, 2);
    EXPECT_EQ(window_.enabled_states, (std::vector<bool>{false, true}));
    // Dest_File still names the second row's output, so the failed row never got as far as naming
    // its own.
    EXPECT_EQ(window_.Dest_File, Out("r2.jpg"));
    ExpectNoWorkingFilesLeft(window_);
}

// An output left from an earlier run must not pass for this run's work when the writer could not
// replace it (here: the disk fills up once the decoder has written its TIFF).
TEST_F(Batch, AnOlderOutputThatWasNotReplacedIsReportedNotCounted)
{
    AddRow(kLandscape, "src", "land.NEF");
    AddRow(kPortrait, "src", "port.NEF");
    WriteText(Out("land.jpg"), "old output");
    // Answers yes to the overwrite question about land.jpg.
    window_.confirm_answers = {true};
    std::unique_ptr<FullDisk> full;
    window_.on_pump = [&] {
        // The first pump after the decoder has written row 0's TIFF puts on the 64-byte limit, so
        // only the output write fails. The limit is lifted as soon as row 1 is selected, so the
        // portrait converts normally.
        if (!full && window_.selected_row == 0 && OutputExists(window_.Temp_TIFF)) full = std::make_unique<FullDisk>();
        if (full && window_.selected_row == 1) full.reset();
    };

    window_.ConvertButtonClick();
    // Lifts the limit even if the batch ended before row 1 was selected.
    full.reset();

    EXPECT_EQ(window_.errors, std::vector<std::string>{"Failed to create the output file from \"" +
                                                      root_.File("src/land.NEF") + "\"."});
    EXPECT_EQ(ReadWholeFile(Out("land.jpg")), "old output");
    // The count covers only the portrait; land.jpg kept its old content and is not counted.
    EXPECT_EQ(window_.informations, std::vector<std::string>{"Successfully convert 1 file(s)."});
    EXPECT_EQ(window_.shell_opened, std::vector<std::string>{Out("port.jpg")});
    EXPECT_EQ(NamesIn(root_.File("out")), (std::set<std::string>{"land.jpg", "port.jpg"}));
}

TEST_F(Batch, AWorkingFolderThatCannotBeMadeLeavesTheWindowIdle)
{
    AddRow(kLandscape, "src", "land.NEF");
    // A file named tmp makes the scoped temporary folder impossible to create.
    WriteText(root_.File("tmp"), "a file where the temporary folder should be");
    {
        const ScopedTmpdir tmpdir(root_.File("tmp"));
        // The exception escapes ConvertButtonClick, yet the checks below show the window enabled
        // again and no row caption shown.
        EXPECT_THROW(window_.ConvertButtonClick(), std::system_error);
    }
    EXPECT_EQ(window_.enabled_states, (std::vector<bool>{false, true}));
    EXPECT_EQ(window_.captions, std::vector<std::string>{"Quorvane"});
    EXPECT_TRUE(window_.informations.empty());
}

}  // namespace
