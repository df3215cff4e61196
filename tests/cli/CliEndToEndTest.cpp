// quorvane-cli run as a user runs it, on the sample raw files, with the delivered decoder; outputs
// checked with decoders of their own (Qt's image readers, libtiff) against the decoder's rendering.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <tiffio.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// environ is the test's own environment; RunQuietly hands it to the decoder unchanged, while Start
// copies it for the program with TMPDIR swapped.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Both paths come from build definitions; SetUp skips every test of the fixture when the samples
// folder does not exist.
const fs::path kSamples = QUORVANE_SAMPLES_DIR;
const fs::path kCli = QUORVANE_CLI;
// The real D1 file decodes to a picture 2012 pixels wide and the synthetic files to 640, so the
// tests tell outputs apart by width alone.
const fs::path kD1 = kSamples / "real" / "nikon-d1.NEF";
const fs::path kLandscape = kSamples / "synthetic" / "landscape-640x424.NEF";
const fs::path kPortrait = kSamples / "synthetic" / "portrait-rot90-640x424.NEF";

// Reads a whole file as bytes; a file that cannot be opened yields an empty string instead of an
// error, which ProcessesNaming relies on for entries of /proc that are not processes.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    // Creates the parent folders first, so tests can put old outputs into out_ before the program
    // has made it.
    fs::create_directories(path.parent_path());
    // The temporary stream is closed, and its bytes flushed, at the end of this statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A wait status as a shell shows it: the exit code, or 128 + the signal that ended the process.
int ExitCodeOf(int status)
{
    // For example, a process ended by SIGINT (2) gives 128 + 2 = 130; a status that is neither an
    // exit nor a signal gives -1.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Runs a program with its output and error on /dev/null; its exit code.
int RunQuietly(const std::vector<std::string>& argv)
{
    // The pointers point into the strings of argv, which outlive the spawn; the const_cast is only
    // there because posix_spawn takes non-const char pointers.
    std::vector<char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptors 1 and 2 are reopened on /dev/null, so the decoder's messages do not
    // mix into the test's own output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the first argument must be a full path, because PATH is not
    // searched.
    const int started = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    // Blocks until the child ends; its status is then turned into a shell-style code.
    waitpid(pid, &status, 0);
    return ExitCodeOf(status);
}

// RGB, top row first.
struct Picture {
    // An empty Picture, 0 by 0 with no samples, marks a file that could not be read; rgb otherwise
    // holds width * height * 3 bytes.
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

Picture ReadTiff(const fs::path& path)
{
    Picture picture;
    // TIFFClose is the deleter, so the file is closed on every return; when TIFFOpen fails the
    // empty Picture comes back.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(path.c_str(), "r"), TIFFClose);
    if (!tiff) return picture;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    // The product is computed in size_t, so a large width times height does not overflow 32 bits.
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
    // ORIENTATION_TOPLEFT puts the top row first, as Picture wants; the final 1 makes libtiff stop
    // at the first error, and a failed read leaves the width at 0.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1)) return picture;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    // Each packed pixel gives its red, green and blue bytes; alpha is dropped.
    for (const std::uint32_t pixel : raster) {
        picture.rgb.insert(picture.rgb.end(), {static_cast<std::uint8_t>(TIFFGetR(pixel)),
                                               static_cast<std::uint8_t>(TIFFGetG(pixel)),
                                               static_cast<std::uint8_t>(TIFFGetB(pixel))});
    }
    return picture;
}

Picture ReadWithQt(const fs::path& path)
{
    QImageReader reader(QString::fromStdString(path.string()));
    // The conversion packs three bytes per pixel; a failed read gives a null image, and the
    // conversion leaves it null.
    const QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
    Picture picture;
    if (image.isNull()) return picture;
    picture.width = image.width();
    picture.height = image.height();
    for (int y = 0; y < image.height(); ++y) {
        // Qt pads each scan line to a multiple of four bytes, so copying 3 * width bytes per row
        // drops the padding; a 5-pixel row takes 15 of its 16 bytes.
        const auto* row = image.constScanLine(y);
        picture.rgb.insert(picture.rgb.end(), row, row + 3 * image.width());
    }
    return picture;
}

Picture ReadPicture(const fs::path& path)
{
    // Decoder references and TIFF outputs go through libtiff; JPEG, BMP, GIF and PNG outputs go
    // through Qt's readers.
    return path.extension() == ".tiff" ? ReadTiff(path) : ReadWithQt(path);
}

// The mean absolute difference of all samples, or infinity when the sizes differ.
double MeanDifference(const Picture& a, const Picture& b)
{
    // The empty check turns two failed reads, both empty, into infinity instead of 0 / 0, so a
    // test with an upper bound cannot pass on them.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return INFINITY;
    double sum = 0;
    // The bytes are widened to int before subtracting, so 10 - 12 gives 2 after abs instead of
    // wrapping; for {10,20,30} against {12,20,27} the result is 5 / 3, about 1.67.
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
    return sum / static_cast<double>(a.rgb.size());
}

struct CliRun {
    // -1 remains when the program could not be started.
    int exit_code = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the body; root_ stays empty, so TearDown removes nothing.
        if (!fs::is_directory(kSamples)) GTEST_SKIP() << "no sample files at " << kSamples;
        // mkdtemp replaces the XXXXXX in the string's own buffer, which is why a writable copy is
        // passed; each test gets a new folder.
        std::string pattern = (fs::temp_directory_path() / "cli-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // temp_ becomes the program's TMPDIR, so its private folder lands where TemporaryLeftovers
        // looks; out_ is not created, which lets tests check whether the program made it.
        temp_ = root_ / "tmp";
        out_ = root_ / "out";
        fs::create_directories(temp_);
    }
    void TearDown() override
    {
        // Removes every output, reference copy and temporary folder the test made.
        if (!root_.empty()) fs::remove_all(root_);
    }

    // Runs the program with TMPDIR in the test's folder; during sees each line of standard error
    // as it comes, with the program's process number.
    CliRun Run(const std::vector<std::string>& arguments,
               const std::function<void(const std::string&, pid_t)>& during = {}) const
    {
        // The program path becomes argv[0]; the test's arguments follow in order.
        std::vector<std::string> argv{kCli.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return Start(argv, during);
    }

    CliRun Start(const std::vector<std::string>& argv,
                 const std::function<void(const std::string&, pid_t)>& during = {}) const
    {
        // The test's TMPDIR is put first and any inherited TMPDIR is left out, so the child sees
        // one value only.
        std::vector<std::string> environment{"TMPDIR=" + temp_.string()};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "TMPDIR=", 7) != 0) environment.emplace_back(*entry);
        }
        // Standard output goes to a file and only standard error to a pipe, so the one pipe read
        // below cannot be blocked by unread output on another.
        const fs::path out_file = root_ / "stdout";
        int error_pipe[2];
        // O_CLOEXEC keeps both ends out of the child as such; the copy made onto descriptor 2 by
        // adddup2 is not close-on-exec, so the child keeps only that one.
        EXPECT_EQ(pipe2(error_pipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC matters because every Run in a test writes the same stdout file, as the help
        // test does twice.
        posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, error_pipe[1], 2);
        std::vector<char*> args;
        for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
        env.push_back(nullptr);
        pid_t pid = 0;
        const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its write end at once; while it held one, the read loop would never see
        // end of file.
        close(error_pipe[1]);
        CliRun run;
        if (started != 0) {
            close(error_pipe[0]);
            ADD_FAILURE() << "cannot start " << argv[0];
            return run;
        }
        std::string pending;
        char buffer[4096];
        // Reading ends at end of file, when every process holding the write end has closed it;
        // EINTR is retried, and any other error just ends reading.
        for (ssize_t got; (got = read(error_pipe[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0) {
                if (errno == EINTR) continue;
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            // Each complete line goes to the callback as soon as it arrives, while the child still
            // runs; the Stop tests need this to signal mid-run.
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                const std::string line = pending.substr(0, end);
                run.err += line + '\n';
                if (during) during(line, pid);
            }
        }
        // A last line without a newline is kept in err but never passed to during.
        run.err += pending;
        close(error_pipe[0]);
        int status = 0;
        // The wait comes after the pipe is drained, so the exit code is read only once the child
        // has ended.
        waitpid(pid, &status, 0);
        run.exit_code = ExitCodeOf(status);
        // Read only after the child ended, so the file is complete.
        run.out = ReadAll(out_file);
        return run;
    }

    // The decoder's own rendering of a raw file, from the decoder beside the program.
    fs::path Reference(const fs::path& raw, const std::vector<std::string>& options = {}) const
    {
        // The raw file is copied under root_, since the returned reference is the copy's name with
        // .tiff, beside it; overwrite_existing lets one test render the same sample more than
        // once.
        const fs::path copy = root_ / "reference" / raw.filename();
        fs::create_directories(copy.parent_path());
        fs::copy_file(raw, copy, fs::copy_options::overwrite_existing);
        // The decoder is taken from the program's own folder; options such as -w and -a come
        // before -T and the file, matching the run being checked.
        std::vector<std::string> argv{(kCli.parent_path() / "dcraw").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"-T", copy.string()});
        // EXPECT rather than ASSERT: after a failed render the missing TIFF reads as an empty
        // Picture, whose difference is infinite, so the comparison fails as well.
        EXPECT_EQ(RunQuietly(argv), 0);
        return fs::path(copy).replace_extension(".tiff");
    }

    // Files that the runs left in the private temporary folder.
    std::vector<std::string> TemporaryLeftovers() const
    {
        std::vector<std::string> left;
        // The folder name is built the way the program builds its private folder under TMPDIR.
        const fs::path folder = temp_ / ("quorvane-" + std::to_string(getuid()));
        // Only the folder's contents count; the folder itself may stay after a run.
        if (!fs::exists(folder)) return left;
        for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
        return left;
    }

    // The names of the files in a folder and the folders below it, relative to it.
    static std::set<std::string> FilesBelow(const fs::path& folder)
    {
        std::set<std::string> names;
        if (!fs::exists(folder)) return names;
        // Only regular files count, so folders made by --keep-tree do not; names are relative,
        // like "b/c/DSC_0001.jpg".
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).string());
        }
        return names;
    }

    fs::path root_;
    fs::path temp_;
    fs::path out_;
};

// ---- every format, checked against the decoder's own rendering ----

struct FormatCase {
    // format is the -f value and extension the ending expected on each output name.
    std::string format;
    std::string extension;
    std::vector<std::string> options;  // white balance
    // MeanDifference must not exceed most_difference: 4 for JPEG and 8 for GIF, whose palette
    // holds at most 256 colours.
    double most_difference;            // mean per sample; 0 for the lossless formats
};

// Lets Google Test print the case as, for example, "png -w -a" in failure messages.
std::ostream& operator<<(std::ostream& out, const FormatCase& c)
{
    out << c.format;
    for (const std::string& option : c.options) out << ' ' << option;
    return out;
}

class EveryFormat : public CliTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EveryFormat, WritesEachSampleAsTheDecoderRendersIt)
{
    const FormatCase& c = GetParam();
    // One file plus the synthetic folder with its two files gives three inputs, hence "converted
    // 3".
    std::vector<std::string> arguments{"-f", c.format, "-j", "2", "-o", out_.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {kD1.string(), (kSamples / "synthetic").string()});

    const CliRun run = Run(arguments);

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("converted 3, skipped 0, failed 0"), std::string::npos) << run.err;
    EXPECT_EQ(FilesBelow(out_), (std::set<std::string>{"nikon-d1" + c.extension, "landscape-640x424" + c.extension,
                                                        "portrait-rot90-640x424" + c.extension}));
    // Each output is compared with a reference rendered with the same white-balance options.
    for (const fs::path& raw : {kD1, kLandscape, kPortrait}) {
        const fs::path output = out_ / fs::path(raw.filename()).replace_extension(c.extension);
        const fs::path reference = Reference(raw, c.options);
        if (c.format == "tiff") {
            // A TIFF output must match the decoder's own TIFF byte for byte.
            EXPECT_EQ(ReadAll(output), ReadAll(reference)) << output;
        } else {
            // Other formats are decoded and compared sample by sample; a bound of 0 requires an
            // exact match.
            EXPECT_LE(MeanDifference(ReadPicture(output), ReadTiff(reference)), c.most_difference) << output;
        }
    }
    // A normal run must leave no file in the private temporary folder.
    EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
}

// TIFF is checked with no white-balance option, with -w and with -a; PNG with both together.
INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         ::testing::Values(FormatCase{"jpeg", ".jpg", {}, 4}, FormatCase{"bmp", ".bmp", {}, 0},
                                           FormatCase{"gif", ".gif", {}, 8}, FormatCase{"png", ".png", {}, 0},
                                           FormatCase{"tiff", ".tiff", {}, 0}, FormatCase{"tiff", ".tiff", {"-w"}, 0},
                                           FormatCase{"tiff", ".tiff", {"-a"}, 0},
                                           FormatCase{"png", ".png", {"-w", "-a"}, 0}));

// ---- files the decoder cannot render ----

TEST_F(CliTest, ReportsEachUnreadableFileAndConvertsTheRest)
{
    // The folder of unreadable files comes first, the D1 file after it; exit code 1 means some
    // files failed while others converted.
    const CliRun run = Run({"-o", out_.string(), (kSamples / "bad").string(), kD1.string()});

    EXPECT_EQ(run.exit_code, 1) << run.err;
    // Each of the four files is named in the message by its full path.
    for (const char* name : {"d70s-no-raw-data.nef", "d3000-stub.nef", "film-scanner.nef", "truncated-128-bytes.nef"}) {
        const std::string message =
            "Failed to open the file \"" + (kSamples / "bad" / name).string() + "\", unknown format or damaged.";
        EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
    }
    // The decoder renders the stripped file white and says nothing; as in the window, it counts.
    EXPECT_EQ(FilesBelow(out_), (std::set<std::string>{"nikon-d1.jpg", "d70-stripped.jpg"}));
    // A width of 2012 shows the D1 file, not a bad one, produced this output.
    EXPECT_EQ(ReadPicture(out_ / "nikon-d1.jpg").width, 2012);
    // The count of 2 includes the stripped file, with the four reported ones as failures.
    EXPECT_NE(run.err.find("converted 2, skipped 0, failed 4"), std::string::npos) << run.err;
    EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
}

// ---- outputs that exist before the run ----

struct ExistingCase {
    std::string name;
    std::vector<std::string> options;
    int exit_code;
    bool others_converted;  // the output that did not exist is written
    bool existing_replaced;
    std::string told;
};

std::ostream& operator<<(std::ostream& out, const ExistingCase& c) { return out << c.name; }

class ExistingOutputs : public CliTest, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingOutputs, AreRefusedSkippedOrReplacedAsAsked)
{
    const ExistingCase& c = GetParam();
    const std::string old = "an older output";
    // Two of the three outputs exist before the run; landscape's does not.
    WriteAll(out_ / "nikon-d1.jpg", old);
    WriteAll(out_ / "portrait-rot90-640x424.jpg", old);
    std::vector<std::string> arguments{"-o", out_.string(), kLandscape.string(), kD1.string(), kPortrait.string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const CliRun run = Run(arguments);

    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    std::string told = c.told;
    // Only the first "OUT" is replaced, which is all any case holds.
    if (const auto at = told.find("OUT"); at != std::string::npos) told.replace(at, 3, out_.string());
    EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
    // In the "neither" case this is false: even the output that did not exist is not written.
    EXPECT_EQ(fs::exists(out_ / "landscape-640x424.jpg"), c.others_converted);
    for (const char* name : {"nikon-d1.jpg", "portrait-rot90-640x424.jpg"}) {
        if (c.existing_replaced) {
            // A replaced output decodes to a real picture; the old text decodes to nothing, width
            // 0.
            EXPECT_GT(ReadPicture(out_ / name).width, 0) << name;
        } else {
            EXPECT_EQ(ReadAll(out_ / name), old) << name;
        }
    }
    EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
}

// With neither option the run ends with 2 and names nikon-d1.jpg, the first listed input whose
// output exists; skip converts 1 and skips 2; overwrite converts all 3. Test names come from the
// case names.
INSTANTIATE_TEST_SUITE_P(
    Choices, ExistingOutputs,
    ::testing::Values(
        ExistingCase{"neither", {}, 2, false, false, "output \"OUT/nikon-d1.jpg\" already exists; nothing converted"},
        ExistingCase{"skip", {"--skip-existing"}, 0, true, false, "converted 1, skipped 2, failed 0"},
        ExistingCase{"overwrite", {"--overwrite"}, 0, true, true, "converted 3, skipped 0, failed 0"}),
    [](const auto& info) { return info.param.name; });

// ---- same-named files in different folders ----

TEST_F(CliTest, KeepTreeKeepsSameNamedFilesApart)
{
    // Both copies are named DSC_0001.NEF but hold pictures 2012 and 640 wide, so each output shows
    // its source.
    fs::create_directories(root_ / "in" / "a");
    fs::create_directories(root_ / "in" / "b" / "c");
    fs::copy_file(kD1, root_ / "in" / "a" / "DSC_0001.NEF");
    fs::copy_file(kLandscape, root_ / "in" / "b" / "c" / "DSC_0001.NEF");

    // --keep-tree repeats the input's subfolders under out_, so the two outputs do not collide.
    const CliRun run = Run({"--keep-tree", "-j", "2", "-o", out_.string(), (root_ / "in").string()});

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FilesBelow(out_), (std::set<std::string>{"a/DSC_0001.jpg", "b/c/DSC_0001.jpg"}));
    EXPECT_EQ(ReadPicture(out_ / "a" / "DSC_0001.jpg").width, 2012);
    EXPECT_EQ(ReadPicture(out_ / "b" / "c" / "DSC_0001.jpg").width, 640);
}

TEST_F(CliTest, WithoutKeepTreeSameNamedFilesTakeTurnsAndTheLastListedStays)
{
    // Without --keep-tree both files map to out_/DSC_0001.jpg.
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "b");
    fs::copy_file(kD1, root_ / "a" / "DSC_0001.NEF");
    fs::copy_file(kLandscape, root_ / "b" / "DSC_0001.NEF");
    const std::string last = (root_ / "b" / "DSC_0001.NEF").string();

    // The folder is listed first and the landscape file last.
    const CliRun run = Run({"-j", "2", "-o", out_.string(), (root_ / "a").string(), last});

    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The program must report that 2 files share the output.
    EXPECT_NE(run.err.find("2 files share the output \"" + (out_ / "DSC_0001.jpg").string() + "\""), std::string::npos)
        << run.err;
    // "[2/2]" shows the last listed file was converted second, even with two jobs.
    EXPECT_NE(run.err.find("[2/2] converted " + last), std::string::npos) << run.err;
    EXPECT_EQ(FilesBelow(out_), std::set<std::string>{"DSC_0001.jpg"});
    // Width 640 shows the last listed file's picture is the one that stays.
    EXPECT_EQ(ReadPicture(out_ / "DSC_0001.jpg").width, 640);
}

// ---- the number of jobs changes nothing in the outputs ----

class JobCount : public CliTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(JobCount, OneJobAndTwoJobsWriteTheSameBytes)
{
    // Four inputs, two of them identical copies of D1.
    fs::create_directories(root_ / "in");
    for (const char* copy : {"one.NEF", "two.NEF"}) fs::copy_file(kD1, root_ / "in" / copy);
    fs::copy_file(kLandscape, root_ / "in" / "three.NEF");
    fs::copy_file(kPortrait, root_ / "in" / "four.NEF");

    // The same inputs go to separate output folders, one job against two.
    const CliRun one = Run({"-f", GetParam(), "-j", "1", "-o", (root_ / "one").string(), (root_ / "in").string()});
    const CliRun two = Run({"-f", GetParam(), "-j", "2", "-o", (root_ / "two").string(), (root_ / "in").string()});

    ASSERT_EQ(one.exit_code, 0) << one.err;
    ASSERT_EQ(two.exit_code, 0) << two.err;
    const std::set<std::string> names = FilesBelow(root_ / "one");
    // One output per input.
    EXPECT_EQ(names.size(), 4U);
    EXPECT_EQ(FilesBelow(root_ / "two"), names);
    for (const std::string& name : names) {
        // The outputs must be equal byte for byte, not just close.
        EXPECT_EQ(ReadAll(root_ / "one" / name), ReadAll(root_ / "two" / name)) << name;
    }
}

// Run for JPEG, GIF and PNG only.
INSTANTIATE_TEST_SUITE_P(Formats, JobCount, ::testing::Values("jpeg", "gif", "png"));

// ---- stopped in the middle of a run ----

class Stop : public CliTest, public ::testing::WithParamInterface<int> {};

// Processes whose command lines name the test's temporary folder: decoders still at work.
std::vector<std::string> ProcessesNaming(const std::string& text)
{
    // The error_code overload makes an unreadable /proc give no entries instead of throwing;
    // entries that are not processes read as empty command lines.
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::string command_line = ReadAll(entry.path() / "cmdline");
        // Arguments in cmdline are separated by NUL bytes; spaces make the match readable in
        // failure output.
        std::replace(command_line.begin(), command_line.end(), '\0', ' ');
        if (command_line.find(text) != std::string::npos) found.push_back(command_line);
    }
    return found;
}

TEST_P(Stop, LeavesNoTemporaryFileNoPartialOutputAndNoDecoder)
{
    // 24 links to D1 leave files still to convert when the signal comes after the first.
    constexpr int kFiles = 24;
    fs::create_directories(root_ / "in");
    // Links instead of copies: every output must then be the same picture.
    for (int i = 0; i < kFiles; ++i) fs::create_symlink(kD1, root_ / "in" / ("f" + std::to_string(i) + ".NEF"));
    bool sent = false;

    // The signal goes once the first file is done, so that the run is in the middle of its work.
    const CliRun run = Run({"-f", "png", "-j", "2", "-o", out_.string(), (root_ / "in").string()},
                           [&](const std::string& line, pid_t pid) {
                               // Matches progress lines such as "[2/2] converted ..."; sent keeps
                               // the signal to one.
                               if (!sent && line.find("] converted ") != std::string::npos) {
                                   // The signal is sent from the reading loop, while the program
                                   // still runs.
                                   kill(pid, GetParam());
                                   sent = true;
                               }
                           });

    // If no progress line came, the run ended without the signal.
    ASSERT_TRUE(sent) << run.err;
    // Both signals must give 130; SIGTERM killing the process would give 128 + 15 = 143 through
    // ExitCodeOf, so the program must end with 130 itself.
    EXPECT_EQ(run.exit_code, 130) << run.err;
    EXPECT_NE(run.err.find("stopped: converted "), std::string::npos) << run.err;
    EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
    // No process may still name the test's temporary folder in its command line.
    EXPECT_EQ(ProcessesNaming(temp_.string()), std::vector<std::string>{});
    // Every file left is a whole output: all of them come from the same picture.
    const std::set<std::string> names = FilesBelow(out_);
    // At least one output exists, since the signal was sent only after a conversion.
    ASSERT_FALSE(names.empty());
    const std::string whole = ReadAll(out_ / *names.begin());
    // The first output matches the reference exactly, and every other file must equal it byte for
    // byte, so none is partial.
    EXPECT_EQ(MeanDifference(ReadPicture(out_ / *names.begin()), ReadTiff(Reference(kD1))), 0);
    for (const std::string& name : names) {
        // Each name must end in .png and not start with a dot.
        EXPECT_TRUE(name.ends_with(".png") && !name.starts_with(".")) << name;
        EXPECT_EQ(ReadAll(out_ / name), whole) << name;
    }
}

// Test names are Interrupt and Terminate.
INSTANTIATE_TEST_SUITE_P(Signals, Stop, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "Interrupt" : "Terminate"; });

// ---- usage and set-up errors: nothing is converted and nothing is made ----

struct UsageCase {
    std::string name;
    std::vector<std::string> arguments;  // OUT, D1 and FILE stand for the test's paths
    std::string told;
};

std::ostream& operator<<(std::ostream& out, const UsageCase& c) { return out << c.name; }

class UsageErrors : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrors, EndWithStatusTwoBeforeAnythingIsWritten)
{
    // A regular file, so "file/out" below names a folder under a file, which cannot be created.
    WriteAll(root_ / "file", "a file, not a folder");
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        if (argument == "OUT") argument = out_.string();
        if (argument == "D1") argument = kD1.string();
        // Placeholders are replaced by whole-argument matches only.
        if (argument == "FILE") argument = (root_ / "file" / "out").string();
    }

    const CliRun run = Run(arguments);

    // Status 2, the message with the program's prefix, nothing on standard output, no output
    // folder and no temporary files.
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_NE(run.err.find("quorvane-cli: " + GetParam().told), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(out_));
    EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
}

// JobsTooMany shows 257 is rejected, while the parsing test accepts 256; "2x" shows trailing
// characters are rejected too.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    ::testing::Values(
        UsageCase{"NoArguments", {}, "an output folder is required"},
        UsageCase{"NoOutputFolder", {"D1"}, "an output folder is required"},
        UsageCase{"NoInput", {"-o", "OUT"}, "no input files or folders given"},
        UsageCase{"OutputWithoutValue", {"D1", "-o"}, "option '-o' needs a value"},
        UsageCase{"LongOptionWithoutValue", {"D1", "--format"}, "option '--format' needs a value"},
        UsageCase{"UnknownFormat", {"-f", "webp", "-o", "OUT", "D1"}, "unknown format 'webp'"},
        UsageCase{"JobsZero", {"-j", "0", "-o", "OUT", "D1"}, "invalid job count '0'"},
        UsageCase{"JobsNotANumber", {"-j", "2x", "-o", "OUT", "D1"}, "invalid job count '2x'"},
        UsageCase{"JobsTooMany", {"-j", "257", "-o", "OUT", "D1"}, "invalid job count '257'"},
        UsageCase{"OverwriteAndSkip", {"--overwrite", "--skip-existing", "-o", "OUT", "D1"},
                  "--overwrite and --skip-existing exclude each other"},
        UsageCase{"UnknownLongOption", {"--recursive", "-o", "OUT", "D1"}, "unknown option '--recursive'"},
        UsageCase{"UnknownShortOption", {"-x", "-o", "OUT", "D1"}, "unknown option '-x'"},
        UsageCase{"MissingInput", {"-o", "OUT", "D1", "no-such.NEF"}, "cannot find \"no-such.NEF\""},
        UsageCase{"OutputUnderAFile", {"-o", "FILE", "D1"}, "cannot create the output folder"}),
    [](const auto& info) { return info.param.name; });

// A program folder without the delivered decoder, or with another program in its place.
class BrokenInstall : public CliTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BrokenInstall, StopsWithTheWindowsMessage)
{
    // The program is copied into a folder of its own, so the decoder it looks for beside itself is
    // missing or replaced.
    const fs::path program = root_ / "bin" / "quorvane-cli";
    fs::create_directories(program.parent_path());
    fs::copy_file(kCli, program);
    // An empty parameter leaves no decoder; "/bin/sh" puts another program under the decoder's
    // name.
    if (!GetParam().empty()) fs::copy_file(GetParam(), program.parent_path() / "dcraw");

    // Start rather than Run, since argv[0] must be the copy.
    const CliRun run = Start({program.string(), "-o", out_.string(), kD1.string()});

    EXPECT_EQ(run.exit_code, 2) << run.err;
    // Standard error must hold exactly this one line and nothing else.
    EXPECT_EQ(run.err, "quorvane-cli: Error, you need to re-install the software.\n");
    EXPECT_FALSE(fs::exists(out_));
    EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Decoders, BrokenInstall, ::testing::Values("", "/bin/sh"),
                         [](const auto& info) { return info.param.empty() ? "Missing" : "Other"; });

TEST_F(CliTest, HelpAndVersionGoToStandardOutput)
{
    // --help wins even after -o; "x" is relative to the test's working folder.
    const CliRun help = Run({"-o", "x", "--help"});
    const CliRun version = Run({"--version"});

    EXPECT_EQ(help.exit_code, 0);
    for (const char* section : {"SYNOPSIS", "OPTIONS", "EXIT STATUS", "EXAMPLES", "--keep-tree"}) {
        EXPECT_NE(help.out.find(section), std::string::npos) << section;
    }
    EXPECT_EQ(version.exit_code, 0);
    // The version text must match exactly, newline included.
    EXPECT_EQ(version.out, "quorvane-cli 1.0.0.0\n");
    EXPECT_FALSE(fs::exists("x"));
}

}  // namespace
