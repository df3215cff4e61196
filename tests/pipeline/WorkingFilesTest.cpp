/*
 * Tests the working-file helpers: ReplaceExtension and OutputFileName under both Windows and POSIX
 * separator sets, MakeTempFileName and its placeholder files, FileSizeOf, OutputExists and the
 * window's DeleteTempFiles. ScratchTemp points the temporary folder at a fresh scratch folder for
 * each test. That lets the per-user private folder and its "~~" placeholders be listed and
 * counted. MakeTempFileName leaves an empty ".TMP" placeholder and returns a name sharing its
 * stem. ReplaceExtension then derives sibling names such as the ".tiff" one from it.
 */
#include "WorkingFiles.h"

#include "TempFolder.h"
#include "fakes/FakeConverterWindow.h"
#include "fakes/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct ExtensionCase {
    std::string name;
    std::string suffix;
    std::string_view separators;
    std::string expected;
};

void PrintTo(const ExtensionCase& c, std::ostream* out) { *out << c.name << " + " << c.suffix; }

class ReplaceExtensionTable : public ::testing::TestWithParam<ExtensionCase> {};

// The extension is the text from the last dot that follows the last separator, and the suffix
// replaces all of it, dot included. With no such dot, the suffix is appended.
TEST_P(ReplaceExtensionTable, ReplacesOnlyTheLastExtension)
{
    EXPECT_EQ(ReplaceExtension(GetParam().name, GetParam().suffix, GetParam().separators), GetParam().expected);
}

// With Windows separators both "\\" and ":" end a name part, so "D:.hidden\\x.y:raw" has no dot
// after its last separator and gets ".gif" appended. A suffix without a leading dot, such as
// "temp.nef", replaces ".TMP" to give "~~3F2Atemp.nef".
INSTANTIATE_TEST_SUITE_P(
    Windows, ReplaceExtensionTable,
    ::testing::ValuesIn(std::vector<ExtensionCase>{
        {"C:\\Temp\\~~3F2A.TMP", "temp.nef", kWindowsSeparators, "C:\\Temp\\~~3F2Atemp.nef"},
        {"C:\\Temp\\~~3F2Atemp.nef", ".tiff", kWindowsSeparators, "C:\\Temp\\~~3F2Atemp.tiff"},
        {"DSC_42.NEF", ".jpg", kWindowsSeparators, "DSC_42.jpg"},
        {"a.b.NEF", ".png", kWindowsSeparators, "a.b.png"},
        {"IMG_7", ".bmp", kWindowsSeparators, "IMG_7.bmp"},
        {"C:\\photo.set\\raw", ".gif", kWindowsSeparators, "C:\\photo.set\\raw.gif"},
        {"C:raw", ".gif", kWindowsSeparators, "C:raw.gif"},
        {"D:.hidden\\x.y:raw", ".gif", kWindowsSeparators, "D:.hidden\\x.y:raw.gif"},
    }));

// With POSIX separators only "/" counts, so "/x/y.z:raw" loses ".z:raw". A name that is all
// extension, such as "/photos/.nef", keeps just the suffix, and an empty name becomes the suffix
// alone.
INSTANTIATE_TEST_SUITE_P(
    Posix, ReplaceExtensionTable,
    ::testing::ValuesIn(std::vector<ExtensionCase>{
        {"/tmp/quorvane-0/~~3F2A.TMP", "temp.nef", kPosixSeparators, "/tmp/quorvane-0/~~3F2Atemp.nef"},
        {"/tmp/quorvane-0/~~3F2Atemp.nef", ".tiff", kPosixSeparators, "/tmp/quorvane-0/~~3F2Atemp.tiff"},
        {"DSC_42.NEF", ".jpg", kPosixSeparators, "DSC_42.jpg"},
        {"a.b.NEF", ".png", kPosixSeparators, "a.b.png"},
        {"IMG_7", ".bmp", kPosixSeparators, "IMG_7.bmp"},
        {"/home/photo.set/raw", ".gif", kPosixSeparators, "/home/photo.set/raw.gif"},
        {"/photos/a.b\\c", ".gif", kPosixSeparators, "/photos/a.gif"},  // a backslash is a name character here
        {"shot:2.NEF", ".jpg", kPosixSeparators, "shot:2.jpg"},
        {"/x/y.z:raw", ".gif", kPosixSeparators, "/x/y.gif"},  // so is a colon
        {"/photos/.nef", ".jpg", kPosixSeparators, "/photos/.jpg"},
        {"name.", ".tiff", kPosixSeparators, "name.tiff"},
        {"", ".jpg", kPosixSeparators, ".jpg"},
    }));

struct OutputCase {
    int format_index;
    std::string file_name;
    std::string expected_posix;    // under "/out/"
    std::string expected_windows;  // under "C:\\Out\\"
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.file_name << " as " << c.format_index; }

class OutputNameTable : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputNameTable, FollowsTheFormatIndex)
{
    const OutputCase& c = GetParam();
    EXPECT_EQ(OutputFileName("/out/", c.file_name, c.format_index), c.expected_posix);
    EXPECT_EQ(OutputFileName("C:\\Out\\", c.file_name, c.format_index, kWindowsSeparators), c.expected_windows);
}

// Indices 0 to 4 pick jpg, bmp, gif, png and tiff, and any other index, such as 5 or −1, falls
// back to jpg. The folder is prefixed as given and the name's last extension replaced.
INSTANTIATE_TEST_SUITE_P(Formats, OutputNameTable,
                         ::testing::ValuesIn(std::vector<OutputCase>{
                             {0, "DSC_42.NEF", "/out/DSC_42.jpg", "C:\\Out\\DSC_42.jpg"},
                             {1, "DSC_42.NEF", "/out/DSC_42.bmp", "C:\\Out\\DSC_42.bmp"},
                             {2, "DSC_42.NEF", "/out/DSC_42.gif", "C:\\Out\\DSC_42.gif"},
                             {3, "DSC_42.NEF", "/out/DSC_42.png", "C:\\Out\\DSC_42.png"},
                             {4, "DSC_42.NEF", "/out/DSC_42.tiff", "C:\\Out\\DSC_42.tiff"},
                             {5, "DSC_42.NEF", "/out/DSC_42.jpg", "C:\\Out\\DSC_42.jpg"},
                             {-1, "DSC_42.NEF", "/out/DSC_42.jpg", "C:\\Out\\DSC_42.jpg"},
                             {0, "a.b.NEF", "/out/a.b.jpg", "C:\\Out\\a.b.jpg"},
                             {3, "IMG_7", "/out/IMG_7.png", "C:\\Out\\IMG_7.png"},
                             {4, "x.nef", "/out/x.tiff", "C:\\Out\\x.tiff"},
                             {0, "shot:2.NEF", "/out/shot:2.jpg", "C:\\Out\\shot:2.jpg"},
                         }));

// A scratch $TMPDIR, restored afterwards, and a window whose fields name files in it.
class ScratchTemp : public ::testing::Test {
protected:
    // The per-user private folder below the scratch temporary folder, named with the effective
    // user id and ending in "/".
    std::string Private() const { return root_ + "/quorvane-" + std::to_string(geteuid()) + "/"; }
    std::size_t Placeholders() const
    {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(Private())) {
            const std::string name = entry.path().filename().string();
            // Counts only the "~~" ".TMP" placeholders, not the derived names beside them.
            count += name.starts_with("~~") && name.ends_with(".TMP");
        }
        return count;
    }

    ScratchFolder scratch_;
    const std::string root_ = scratch_.Path();
    // Declared after root_, so the temporary folder is set only once the scratch path is known. It
    // is restored when the fixture is destroyed.
    ScopedTmpdir tmpdir_{root_};
};

using TempFileName = ScratchTemp;

TEST_F(TempFileName, SharesThePlaceholdersStem)
{
    const std::string name = MakeTempFileName("temp.nef");
    ASSERT_EQ(name.rfind(Private(), 0), 0u) << name;
    std::smatch parts;
    const std::string base = name.substr(Private().size());
    // The returned name is the placeholder's stem, upper-case hexadecimal after "~~", followed by
    // the suffix. The placeholder exists and is empty, while the returned name itself is not
    // created.
    ASSERT_TRUE(std::regex_match(base, parts, std::regex("(~~[0-9A-F]+)temp\\.nef"))) << name;
    const std::string placeholder = Private() + parts[1].str() + ".TMP";
    EXPECT_TRUE(fs::is_regular_file(placeholder));
    EXPECT_EQ(fs::file_size(placeholder), 0u);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_EQ(ReplaceExtension(name, ".tiff"), Private() + parts[1].str() + "temp.tiff");
}

TEST_F(TempFileName, TwoCallsGiveTwoNamesAndTwoPlaceholders)
{
    const std::string first = MakeTempFileName("temp.nef");
    const std::string second = MakeTempFileName("temp.nef");
    EXPECT_NE(first, second);
    // Each call leaves its own placeholder, so two calls give two.
    EXPECT_EQ(Placeholders(), 2u);
}

// Every derived name but one is taken by a file, so the call walks through the numbers, leaving a
// placeholder at each; with the last one taken as well it gives up instead of looping for ever.
TEST_F(TempFileName, RetriesWhileTheDerivedNameExistsAndEnds)
{
    // Makes the private folder first so the blocking files can be created in it.
    PrivateTempFolder();
    constexpr unsigned kFree = 0xBEEF;
    char name[32];
    // Uses numbers 1 to 0xFFFF, written with %X as the placeholders are, skipping only kFree.
    for (unsigned number = 1; number <= 0xFFFF; ++number) {
        if (number == kFree) continue;
        std::snprintf(name, sizeof name, "~~%Xtemp.nef", number);
        const int fd = open((Private() + name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    const std::string free_name = Private() + "~~BEEFtemp.nef";
    EXPECT_EQ(MakeTempFileName("temp.nef"), free_name);
    EXPECT_TRUE(fs::is_regular_file(Private() + "~~BEEF.TMP"));
    // The call leaves a placeholder for every number it tried on the way to the free one.
    EXPECT_GE(Placeholders(), 1u);

    std::ofstream(free_name) << "taken";
    try {
        MakeTempFileName("temp.nef");
        FAIL() << "no error raised";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EEXIST);
    }
    // With every derived name taken, the call fails with EEXIST and leaves one placeholder for
    // every number from 1 to 0xFFFF: 65535 in all.
    EXPECT_EQ(Placeholders(), 0xFFFFu);
}

TEST_F(TempFileName, ATemporaryFolderThatCannotBeHadRaises)
{
    // The private folder's path is a symbolic link rather than a folder, and MakeTempFileName
    // raises instead of using it.
    fs::create_symlink(root_, root_ + "/quorvane-" + std::to_string(geteuid()));
    EXPECT_THROW(MakeTempFileName("temp.nef"), std::system_error);
}

using SizeOf = ScratchTemp;

TEST_F(SizeOf, EmptyFileIsZero)
{
    std::ofstream(root_ + "/empty");
    EXPECT_EQ(FileSizeOf(root_ + "/empty"), 0);
}

TEST_F(SizeOf, AFileBeingWrittenGivesItsSizeOfTheMoment)
{
    const std::string path = root_ + "/growing.tiff";
    std::ofstream out(path, std::ios::binary);
    out << std::string(1000, 'a') << std::flush;
    // FileSizeOf reads the size at the moment of the call, so flushed bytes count: 1000 at first,
    // then 1024 after 24 more.
    EXPECT_EQ(FileSizeOf(path), 1000);
    out << std::string(24, 'b') << std::flush;
    EXPECT_EQ(FileSizeOf(path), 1024);
}

TEST_F(SizeOf, AMissingFileRaisesWithItsErrorCode)
{
    try {
        FileSizeOf(root_ + "/missing.tiff");
        FAIL() << "no error raised";
    } catch (const std::system_error& error) {
        // The system's ENOENT is carried in the system_error's code.
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

TEST_F(SizeOf, OutputExistsOnlyForAFileWithBytes)
{
    std::ofstream(root_ + "/empty");
    std::ofstream(root_ + "/one") << "x";
    fs::create_directory(root_ + "/folder");
    // Only a file with at least one byte counts as output; missing, empty and folder paths do not.
    EXPECT_FALSE(OutputExists(root_ + "/missing"));
    EXPECT_FALSE(OutputExists(root_ + "/empty"));
    EXPECT_FALSE(OutputExists(root_ + "/folder"));
    EXPECT_TRUE(OutputExists(root_ + "/one"));
}

using DeleteTemps = ScratchTemp;

TEST_F(DeleteTemps, BeforeAnyConversionDoesNothing)
{
    FakeConverterWindow window;
    // With Temp_File and Temp_TIFF never set, the call raises nothing and shows no error box.
    EXPECT_NO_THROW(window.DeleteTempFiles());
    EXPECT_TRUE(window.errors.empty());
}

TEST_F(DeleteTemps, RemovesBothFilesAndKeepsTheirNames)
{
    FakeConverterWindow window;
    window.Temp_File = MakeTempFileName("temp.nef");
    window.Temp_TIFF = ReplaceExtension(window.Temp_File, ".tiff");
    std::ofstream(window.Temp_File) << "raw";
    std::ofstream(window.Temp_TIFF) << "tiff";
    window.DeleteTempFiles();
    EXPECT_FALSE(fs::exists(window.Temp_File));
    EXPECT_FALSE(fs::exists(window.Temp_TIFF));
    // The names survive the deletion, so a second call on files already removed still raises
    // nothing.
    EXPECT_EQ(window.Temp_TIFF, ReplaceExtension(window.Temp_File, ".tiff"));
    EXPECT_NO_THROW(window.DeleteTempFiles());
}

TEST_F(DeleteTemps, OneThatCannotGoDoesNotStopTheOther)
{
    FakeConverterWindow window;
    window.Temp_File = root_ + "/folder.nef";
    window.Temp_TIFF = root_ + "/folder.tiff";
    fs::create_directory(window.Temp_File);
    std::ofstream(window.Temp_TIFF) << "tiff";
    // A folder in Temp_File's place cannot be removed, yet Temp_TIFF still is, and that failure
    // shows no error box.
    EXPECT_NO_THROW(window.DeleteTempFiles());
    EXPECT_TRUE(fs::is_directory(window.Temp_File));
    EXPECT_FALSE(fs::exists(window.Temp_TIFF));
    EXPECT_TRUE(window.errors.empty());
}

}  // namespace
