/*
 * Tests running the external raw decoder through the window's CheckDecoder and RunDecoder.
 * CheckDecoder compares identity bytes at fixed positions past offset 1024 in the file at App_Path
 * plus kDecoderFileName. RunDecoder builds its command with BuildDecoderCommand, pumps messages
 * before and after the process, and judges the result by the TIFF left beside the working copy.
 * Most runs use a shell script padded to pass the identity check, so that each decoder outcome can
 * be staged. DecoderFolders places the program and temporary folders under paths with blanks and
 * non-ASCII characters, and the last groups run the delivered decoder on sample files.
 */
#include "DecoderRun.h"

#include "DecoderIdentity.h"
#include "FileSystem.h"
#include "ProgramFolder.h"
#include "WorkingFiles.h"
#include "fakes/FakeConverterWindow.h"
#include "fakes/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Shown once when the decoder fails the identity check.
const std::string kReinstall = "Error, you need to re-install the software.";
// Shown when the decoder cannot be started or its command line is too long.
const std::string kFailedToConvert = "Failed to convert.";

// Shown when the decoder leaves no usable TIFF; it names the source file rather than the working
// copy.
std::string Unreadable(const std::string& source)
{
    return "Failed to open the file \"" + source + "\", unknown format or damaged.";
}

// The delivered decoder, beside this test program.
std::string DeliveredDecoder() { return ProgramFolder() + kDecoderFileName; }

// A shell script that stands in for the decoder: the body runs with the decoder's arguments, the
// arguments land in "args" beside it, and it is padded so that it passes the identity check.
void InstallFakeDecoder(const std::string& folder, const std::string& body)
{
    // The loop leaves the last argument in $last, and tiff swaps its extension for ".tiff". $0 and
    // every argument are written one per line to "args" in the script's folder, so a test can see
    // both whether and how the decoder ran.
    std::string script = "#!/bin/sh\n"
                         "for last; do :; done\n"
                         "tiff=\"${last%.*}.tiff\"\n"
                         "printf '%s\\n' \"$0\" \"$@\" > \"${0%/*}/args\"\n" +
                         body + "\nexit 0\n";
    // The padding follows "exit 0", so the shell never reaches it. 2048 bytes leave room for the
    // identity bytes written at 1024 plus each position.
    script.resize(2 * 1024, '#');
    for (std::size_t i = 0; i < kDecoderIdentityPositions.size(); ++i)
        script[1024 + kDecoderIdentityPositions[i]] = static_cast<char>(kDecoderIdentityBytes[i]);
    const std::string path = folder + kDecoderFileName;
    WriteWholeFile(path, script);
    // owner_all includes the execute bit, without which the process could not start.
    fs::permissions(path, fs::perms::owner_all);
}

// Scratch program and temporary folders with blanks and non-ASCII characters in their paths.
class DecoderFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(program_);
        fs::create_directories(root_ + "/temp folder été");
        window_.App_Path = program_;
    }

    // What a caller does before RunDecoder: fresh names, the source copied in.
    void PrepareRun(FakeConverterWindow& window, const std::string& source)
    {
        window.Temp_File = MakeTempFileName("temp.nef");
        // The working name with ".tiff" in place of its extension, which is the file the fake
        // decoder writes.
        window.Temp_TIFF = ReplaceExtension(window.Temp_File, ".tiff");
        window.Source_File = source;
        // The return value is ignored: for a missing source no copy exists, and the decoder then
        // finds nothing, which RealDecoderRefuses relies on.
        CopyFileReplacing(source, window.Temp_File);
    }
    // Lines written by the fake decoder: its own path, then each argument.
    std::string Args() const { return ReadWholeFile(program_ + "args"); }

    ScratchFolder scratch_;
    // Members initialize in declaration order: root_ needs scratch_, and program_ and tmpdir_ need
    // root_, so reordering them would read unset strings.
    const std::string root_ = scratch_.Path();
    // The blank, the non-ASCII character and the trailing "/" all reach the command line; file
    // names are appended to App_Path with no separator added.
    const std::string program_ = root_ + "/Program Files ü/Quorvane 1.0/";
    ScopedTmpdir tmpdir_{root_ + "/temp folder été"};
    FakeConverterWindow window_;
};

// ---- the identity check --------------------------------------------------------------------------

TEST(DeliveredDecoder, PassesTheCheck)
{
    // The delivered decoder passes both the plain check and the window's check, with no message.
    EXPECT_TRUE(DecoderIdentityOk(DeliveredDecoder(), kDecoderIdentityBytes));
    FakeConverterWindow window;
    window.App_Path = ProgramFolder();
    EXPECT_TRUE(window.CheckDecoder());
    EXPECT_TRUE(window.errors.empty());
}

struct BrokenDecoderCase {
    const char* label;
    // Puts something other than a valid decoder at the given path; "Missing" puts nothing there.
    std::function<void(const std::string& path)> plant;
};

void PrintTo(const BrokenDecoderCase& c, std::ostream* out) { *out << c.label; }

class BrokenDecoder : public DecoderFolders, public ::testing::WithParamInterface<BrokenDecoderCase> {};

TEST_P(BrokenDecoder, OneBoxThenACorrectedDecoderPasses)
{
    const std::string path = program_ + kDecoderFileName;
    GetParam().plant(path);
    EXPECT_FALSE(DecoderIdentityOk(path, kDecoderIdentityBytes));
    EXPECT_FALSE(window_.CheckDecoder());
    // Exactly one reinstall message, however the decoder is broken.
    EXPECT_EQ(window_.errors, std::vector<std::string>{kReinstall});

    // remove_all also clears a folder, FIFO or link left by the plant before the delivered decoder
    // is copied in.
    fs::remove_all(path);
    ASSERT_TRUE(CopyFileReplacing(DeliveredDecoder(), path));
    EXPECT_TRUE(window_.CheckDecoder());
    // The passing check adds no message; the count is still the one from the failure.
    EXPECT_EQ(window_.errors.size(), 1u);
}

std::function<void(const std::string&)> WithWrongByte(std::size_t which)
{
    return [which](const std::string& path) {
        std::string bytes = ReadWholeFile(DeliveredDecoder());
        // Flips the lowest bit of one identity byte in a full copy of the delivered decoder, so
        // only that byte differs.
        bytes[1024 + kDecoderIdentityPositions[which]] ^= 0x01;
        WriteWholeFile(path, bytes);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Plants, BrokenDecoder,
    ::testing::ValuesIn(std::vector<BrokenDecoderCase>{
        {"Missing", [](const std::string&) {}},
        {"Empty", [](const std::string& path) { WriteWholeFile(path, ""); }},
        {"OneByteShort", [](const std::string& path) { WriteWholeFile(path, ReadWholeFile(DeliveredDecoder()).substr(0, 2047)); }},
        {"FirstByteWrong", WithWrongByte(0)},
        {"SecondByteWrong", WithWrongByte(1)},
        {"ThirdByteWrong", WithWrongByte(2)},
        {"FourthByteWrong", WithWrongByte(3)},
        {"IdentityOneBlockEarly",
         [](const std::string& path) {
             // Identity bytes placed at their positions counted from 0 instead of from 1024 are
             // refused, so the check reads them only past the first 1024 bytes.
             std::string bytes(2048, '\0');
             for (std::size_t i = 0; i < 4; ++i) bytes[kDecoderIdentityPositions[i]] = static_cast<char>(kDecoderIdentityBytes[i]);
             WriteWholeFile(path, bytes);
         }},
        // Tests run as root, for whom no mode bit forbids reading: these cannot be read as files.
        {"FolderAtThePath", [](const std::string& path) { fs::create_directory(path); }},
        {"FifoAtThePath", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"DanglingLink", [](const std::string& path) { fs::create_symlink(path + "-gone", path); }},
    }),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DecoderFolders, ALinkToTheDecoderPasses)
{
    // The check follows a symbolic link to the delivered decoder.
    fs::create_symlink(DeliveredDecoder(), program_ + kDecoderFileName);
    EXPECT_TRUE(window_.CheckDecoder());
    EXPECT_TRUE(window_.errors.empty());
}

// ---- the command line ----------------------------------------------------------------------------

struct CommandCase {
    bool w;
    bool a;
    // Expected text: the quoted program, two blanks, the options in the order -w, -a, then -T and
    // the quoted input.
    std::string line;
    // The same command as separate arguments, program first and input last, without quotes.
    std::vector<std::string> arguments;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << (c.w ? "-w " : "") << (c.a ? "-a" : ""); }

class CommandLines : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLines, PieceByPiece)
{
    const DecoderCommand command =
        BuildDecoderCommand("/opt/Quor vane/", GetParam().w, GetParam().a, "/tmp/quorvane-0/~~3F2Atemp.nef");
    EXPECT_EQ(command.CommandLine(), GetParam().line);
    EXPECT_EQ(command.Arguments(), GetParam().arguments);
}

std::vector<CommandCase> CommandCases()
{
    return std::vector<CommandCase>{
        {false, false, R"("/opt/Quor vane/dcraw"  -T "/tmp/quorvane-0/~~3F2Atemp.nef")",
         {"/opt/Quor vane/dcraw", "-T", "/tmp/quorvane-0/~~3F2Atemp.nef"}},
        {true, false, R"("/opt/Quor vane/dcraw"  -w -T "/tmp/quorvane-0/~~3F2Atemp.nef")",
         {"/opt/Quor vane/dcraw", "-w", "-T", "/tmp/quorvane-0/~~3F2Atemp.nef"}},
        {false, true, R"("/opt/Quor vane/dcraw"  -a -T "/tmp/quorvane-0/~~3F2Atemp.nef")",
         {"/opt/Quor vane/dcraw", "-a", "-T", "/tmp/quorvane-0/~~3F2Atemp.nef"}},
        {true, true, R"("/opt/Quor vane/dcraw"  -w -a -T "/tmp/quorvane-0/~~3F2Atemp.nef")",
         {"/opt/Quor vane/dcraw", "-w", "-a", "-T", "/tmp/quorvane-0/~~3F2Atemp.nef"}},
    };
}

INSTANTIATE_TEST_SUITE_P(CheckBoxes, CommandLines, ::testing::ValuesIn(CommandCases()));

class CheckBoxesReachTheDecoder : public DecoderFolders, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CheckBoxesReachTheDecoder, AsSeparateArguments)
{
    // The fake writes a minimal TIFF signature so that the run succeeds.
    InstallFakeDecoder(program_, "printf 'II*\\000' > \"$tiff\"");
    window_.camera_white_balance = GetParam().w;
    window_.average_white_balance = GetParam().a;
    // The script itself serves as the source; any existing file will do, since the fake ignores
    // its content.
    PrepareRun(window_, program_ + kDecoderFileName);
    ASSERT_TRUE(window_.RunDecoder());
    // The options of the table between the program and the input, here with the real paths.
    const std::vector<std::string>& table = GetParam().arguments;
    std::string expected = program_ + kDecoderFileName + "\n";
    // Skips the table's first entry (the program) and its last (the input), keeping only the
    // options in order.
    for (std::size_t i = 1; i + 1 < table.size(); ++i) expected += table[i] + "\n";
    // The last argument is the working copy, not the source, and $0 is the program path as
    // started.
    EXPECT_EQ(Args(), expected + window_.Temp_File + "\n");
}

INSTANTIATE_TEST_SUITE_P(CheckBoxes, CheckBoxesReachTheDecoder, ::testing::ValuesIn(CommandCases()));

// ---- the run against fake decoders ---------------------------------------------------------------

struct FakeRunCase {
    const char* label;
    const char* body;
    // Whether RunDecoder should report success.
    bool result;
};

void PrintTo(const FakeRunCase& c, std::ostream* out) { *out << c.label; }

class FakeRun : public DecoderFolders, public ::testing::WithParamInterface<FakeRunCase> {};

TEST_P(FakeRun, JudgesByTheTiffAloneAndPumpsTwice)
{
    InstallFakeDecoder(program_, GetParam().body);
    ASSERT_TRUE(window_.CheckDecoder());
    const std::string source = root_ + "/Photos ø/DSC_0001.NEF";
    fs::create_directory(root_ + "/Photos ø");
    WriteWholeFile(source, "raw");
    PrepareRun(window_, source);

    EXPECT_EQ(window_.RunDecoder(), GetParam().result);
    // A failure shows exactly one message, naming the original source.
    EXPECT_EQ(window_.errors, GetParam().result ? std::vector<std::string>{} : std::vector<std::string>{Unreadable(source)});
    // The window pumps twice per run, whatever the outcome.
    EXPECT_EQ(window_.pumps, 2);
    EXPECT_TRUE(FileExists(window_.Temp_File)) << "the callers remove the source copy";
    EXPECT_EQ(ReadWholeFile(window_.Temp_File), "raw");
}

// Neither the exit status nor being killed matters once a non-empty TIFF exists; an empty TIFF, no
// TIFF, or a folder under the TIFF's name all fail.
INSTANTIATE_TEST_SUITE_P(
    Decoders, FakeRun,
    ::testing::ValuesIn(std::vector<FakeRunCase>{
        {"WritesATiff", "printf 'II*\\000 picture' > \"$tiff\"", true},
        {"WritesATiffThenFails", "printf 'II*\\000 picture' > \"$tiff\"; exit 3", true},
        {"WritesATiffThenIsKilled", "printf 'II*\\000 picture' > \"$tiff\"; kill -KILL $$", true},
        {"WritesAnEmptyTiff", ": > \"$tiff\"", false},
        {"WritesNothing", ":", false},
        {"FailsWithoutATiff", "echo 'Cannot decode file' >&2; exit 1", false},
        {"WritesAFolderInstead", "mkdir \"$tiff\"", false},
    }),
    [](const auto& info) { return std::string(info.param.label); });

// Records, at each pump, whether the decoder had run by then.
class OrderWatchingWindow : public FakeConverterWindow {
public:
    std::string args_path;
    std::vector<bool> decoder_had_run;
    // Pumps as usual, then notes whether "args" exists, which the fake writes as soon as it
    // starts.
    void ProcessMessages() override
    {
        FakeConverterWindow::ProcessMessages();
        decoder_had_run.push_back(fs::exists(args_path));
    }
};

TEST_F(DecoderFolders, PumpsOnceBeforeTheStartAndOnceAfterTheEnd)
{
    InstallFakeDecoder(program_, "printf 'II*\\000' > \"$tiff\"");
    OrderWatchingWindow window;
    window.App_Path = program_;
    window.args_path = program_ + "args";
    PrepareRun(window, program_ + kDecoderFileName);
    ASSERT_TRUE(window.RunDecoder());
    // false then true: the first pump came before the process ran, and the second after it had
    // run.
    EXPECT_EQ(window.decoder_had_run, (std::vector<bool>{false, true}));
}

TEST_F(DecoderFolders, ADecoderThatCannotStartFailsToConvert)
{
    InstallFakeDecoder(program_, "printf 'II*\\000' > \"$tiff\"");
    // Dropping the execute bits makes the start fail, giving "Failed to convert." instead of the
    // unreadable-file message, and no TIFF appears.
    fs::permissions(program_ + kDecoderFileName, fs::perms::owner_read | fs::perms::owner_write);
    PrepareRun(window_, program_ + kDecoderFileName);
    EXPECT_FALSE(window_.RunDecoder());
    EXPECT_EQ(window_.errors, std::vector<std::string>{kFailedToConvert});
    // Even a failed start pumps twice.
    EXPECT_EQ(window_.pumps, 2);
    EXPECT_FALSE(fs::exists(window_.Temp_TIFF));
}

TEST_F(DecoderFolders, ATiffTooLargeToMeasureRaisesAfterTheLastPump)
{
    // "truncate -s 2G" makes a 2147483648-byte file, one past 2147483647; measuring its size
    // raises EOVERFLOW.
    InstallFakeDecoder(program_, "truncate -s 2G \"$tiff\"");
    PrepareRun(window_, program_ + kDecoderFileName);
    try {
        window_.RunDecoder();
        // Reached only if RunDecoder returns instead of throwing.
        ADD_FAILURE() << "no error raised";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EOVERFLOW);
    }
    // Both pumps happen before the error is raised, and no message box is shown for it.
    EXPECT_EQ(window_.pumps, 2);
    EXPECT_TRUE(window_.errors.empty());
}

// A program folder of exactly the length that makes the command line `total` UTF-16 units long;
// 'é' counts one unit and the emoji two, as on Windows.
std::string FolderForLineLength(const std::string& root, std::size_t total, const std::string& temp_file)
{
    // 14 counts two quotes around the program, "dcraw", the two blanks, "-T", one blank and two
    // quotes around temp_file.
    const std::size_t fixed = 14 + temp_file.size();  // quotes, "dcraw", blanks, "-T"; temp_file is ASCII
    std::string folder = root + "/\xF0\x9F\x98\x80/";
    // One unit for each of the two "/" and two for the emoji, plus root, which is ASCII.
    std::size_t units = root.size() + 4;
    const std::string e_acute = "\xC3\xA9";
    // Adds 100 'é' and a "/" (101 units) while at least two units would still remain, so the final
    // run below holds at least one 'x'.
    while (units + 101 + 2 <= total - fixed) {
        for (int i = 0; i < 100; ++i) folder += e_acute;
        folder += '/';
        units += 101;
    }
    // The 'x' run and its "/" bring the folder to exactly total - fixed units. For example, with
    // 300 units used and total - fixed = 450, 149 'x' and a "/" follow.
    folder += std::string(total - fixed - units - 1, 'x') + '/';
    return folder;
}

TEST_F(DecoderFolders, CommandLinesUpTo512CharactersRun)
{
    // Lengths on both sides of the 512 the test name gives; whether each should run is judged
    // against kMaxCommandLine.
    for (const std::size_t total : {std::size_t{512}, std::size_t{513}}) {
        FakeConverterWindow window;
        window.Temp_File = root_ + "/in.nef";
        window.Temp_TIFF = root_ + "/in.tiff";
        window.Source_File = "/photos/in.NEF";
        window.App_Path = FolderForLineLength(root_ + "/" + std::to_string(total), total, window.Temp_File);
        // The long folder chain must exist before the fake decoder is written into it.
        ASSERT_TRUE(ForceDirectories(window.App_Path));
        InstallFakeDecoder(window.App_Path, "printf 'II*\\000' > \"$tiff\"");
        WriteWholeFile(window.Temp_File, "raw");
        // Removes the TIFF left by the 512 run so that it cannot make the 513 run pass.
        fs::remove(window.Temp_TIFF);

        const bool runs = total <= kMaxCommandLine;
        EXPECT_EQ(window.RunDecoder(), runs) << total;
        // A line that is too long is refused before the process starts, so "args" is never
        // written.
        EXPECT_EQ(fs::exists(window.App_Path + "args"), runs) << total;
        EXPECT_EQ(window.errors, runs ? std::vector<std::string>{} : std::vector<std::string>{kFailedToConvert});
        // Pumps twice even when the line is refused.
        EXPECT_EQ(window.pumps, 2);
    }
}

// ---- the delivered decoder on the sample files ---------------------------------------------------

bool HasSamples() { return fs::is_directory(QUORVANE_SAMPLES_DIR); }

struct SampleCase {
    const char* file;  // below the samples folder
    bool w;
    bool a;
};
void PrintTo(const SampleCase& c, std::ostream* out) { *out << c.file << (c.w ? " -w" : "") << (c.a ? " -a" : ""); }

class RealDecoder : public DecoderFolders, public ::testing::WithParamInterface<SampleCase> {
protected:
    void SetUp() override
    {
        // Skips before the base SetUp, so no folders are made when samples are absent.
        if (!HasSamples()) GTEST_SKIP() << "no sample files at " << QUORVANE_SAMPLES_DIR;
        DecoderFolders::SetUp();
        // Replaces the program folder set by the base SetUp with the delivered decoder's folder.
        window_.App_Path = ProgramFolder();
        ASSERT_TRUE(window_.CheckDecoder());
    }
};

TEST_P(RealDecoder, RendersATiff)
{
    window_.camera_white_balance = GetParam().w;
    window_.average_white_balance = GetParam().a;
    PrepareRun(window_, std::string(QUORVANE_SAMPLES_DIR) + "/" + GetParam().file);
    ASSERT_TRUE(window_.RunDecoder()) << ::testing::PrintToString(window_.errors);
    EXPECT_TRUE(window_.errors.empty());
    // The delivered decoder writes a little-endian TIFF header.
    EXPECT_EQ(ReadWholeFile(window_.Temp_TIFF).substr(0, 4), std::string("II*\0", 4));
    // DeleteTempFiles removes the TIFF, as the next check shows.
    window_.DeleteTempFiles();
    EXPECT_FALSE(fs::exists(window_.Temp_TIFF));
}

std::vector<SampleCase> GoodSamples()
{
    std::vector<SampleCase> cases;
    // Three files times four box combinations give 12 cases, plus the stripped file: 13 in all.
    for (const char* file : {"real/nikon-d1.NEF", "synthetic/landscape-640x424.NEF", "synthetic/portrait-rot90-640x424.NEF"})
        for (const bool w : {false, true})
            for (const bool a : {false, true}) cases.push_back({file, w, a});
    // Its raw data is gone, yet the decoder writes a white picture and ends normally: that counts.
    cases.push_back({"bad/d70-stripped.nef", false, false});
    return cases;
}

// "real/nikon-d1.NEF" with -w becomes "nikon_d1_w".
std::string SampleName(const ::testing::TestParamInfo<SampleCase>& info)
{
    // Test names may hold only letters, digits and underscores, so every other character becomes
    // '_'; the stem drops the folder and the extension.
    std::string name = fs::path(info.param.file).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name + (info.param.w ? "_w" : "") + (info.param.a ? "_a" : "");
}

INSTANTIATE_TEST_SUITE_P(Samples, RealDecoder, ::testing::ValuesIn(GoodSamples()), SampleName);

// Reuses RealDecoder's SetUp, so it skips without samples and requires the delivered decoder to
// pass the check.
class RealDecoderRefuses : public RealDecoder {};

TEST_P(RealDecoderRefuses, NamingTheSource)
{
    const std::string source = std::string(QUORVANE_SAMPLES_DIR) + "/" + GetParam().file;
    PrepareRun(window_, source);
    EXPECT_FALSE(window_.RunDecoder());
    EXPECT_EQ(window_.errors, std::vector<std::string>{Unreadable(source)});
    // No TIFF is left behind for a refused file.
    EXPECT_FALSE(OutputExists(window_.Temp_TIFF));
    EXPECT_EQ(window_.pumps, 2);
}

// Each file is refused by the delivered decoder with the unreadable-file message naming it.
INSTANTIATE_TEST_SUITE_P(Samples, RealDecoderRefuses,
                         ::testing::ValuesIn(std::vector<SampleCase>{
                             {"bad/d70s-no-raw-data.nef", false, false},
                             {"bad/d3000-stub.nef", false, false},
                             {"bad/film-scanner.nef", false, false},
                             {"bad/truncated-128-bytes.nef", false, false},
                             {"bad/no-such-file.nef", false, false},  // the copy fails: the decoder finds nothing
                         }),
                         SampleName);

}  // namespace
