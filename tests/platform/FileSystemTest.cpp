/*
 * Checks the file-system helpers by building real entries in a per-test scratch folder and
 * asserting on what each helper reports or leaves behind. Parameterised suites cover existence
 * checks across entry kinds, folder creation across path shapes and the 32-bit size limit. Plain
 * fixtures cover copying, deleting, folder listing and identity. Make and the case structs feed
 * the parameterised tests, and each PrintTo gives gtest a readable name for a case in failure
 * output.
 */
#include "FileSystem.h"

#include "fakes/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards; root_ ends without a separator.
class InScratchFolder : public ::testing::Test {
protected:
    // Paths are built from the scratch folder on each call, so a test can name an entry that does
    // not exist yet.
    std::string Path(const std::string& name) const { return scratch_.File(name); }
    // Writes the whole contents and returns the full path, so a test can create a file and use its
    // path in one expression.
    std::string Write(const std::string& name, const std::string& contents) const
    {
        WriteWholeFile(Path(name), contents);
        return Path(name);
    }

    ScratchFolder scratch_;
    // Initialised from scratch_, which is declared above it and so is constructed first; swapping
    // the two declarations would read the path of a folder not yet built.
    const std::string root_ = scratch_.Path();
};

// Builds one kind of entry at a path in the scratch folder.
enum class Entry { Missing, File, Folder, LinkToFile, LinkToFolder, DanglingLink, Fifo };

// Link kinds also make their target under root with fixed names, so at most one link of each kind
// can be made per folder.
void Make(Entry kind, const std::string& root, const std::string& path)
{
    switch (kind) {
    case Entry::Missing: break;
    // The temporary stream is destroyed at the end of the statement, so the byte is flushed and
    // the file closed before any helper looks at it.
    case Entry::File: std::ofstream(path) << "x"; break;
    case Entry::Folder: fs::create_directory(path); break;
    case Entry::LinkToFile:
        std::ofstream(root + "/target-file") << "x";
        fs::create_symlink(root + "/target-file", path);
        break;
    case Entry::LinkToFolder:
        fs::create_directory(root + "/target-folder");
        fs::create_directory_symlink(root + "/target-folder", path);
        break;
    // The link points at a name that is never created, so following it finds nothing.
    case Entry::DanglingLink: fs::create_symlink(root + "/nowhere", path); break;
    // A fatal assertion is allowed here only because Make returns void; on failure it leaves Make,
    // not the calling test.
    case Entry::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    }
}

struct ExistenceCase {
    const char* label;
    Entry kind;
    bool file;
    bool folder;
};

// Lets gtest print the case's label instead of raw bytes when a parameterised check fails.
void PrintTo(const ExistenceCase& c, std::ostream* out) { *out << c.label; }

class Existence : public InScratchFolder, public ::testing::WithParamInterface<ExistenceCase> {};

TEST_P(Existence, TellsFilesFromFolders)
{
    const std::string path = Path("entry");
    Make(GetParam().kind, root_, path);
    EXPECT_EQ(FileExists(path), GetParam().file);
    EXPECT_EQ(DirectoryExists(path), GetParam().folder);
}

// Links are expected to report what they point at, while a dangling link and a FIFO count as
// neither file nor folder.
INSTANTIATE_TEST_SUITE_P(Kinds, Existence,
                         ::testing::ValuesIn(std::vector<ExistenceCase>{
                             {"Missing", Entry::Missing, false, false},
                             {"File", Entry::File, true, false},
                             {"Folder", Entry::Folder, false, true},
                             {"LinkToFile", Entry::LinkToFile, true, false},
                             {"LinkToFolder", Entry::LinkToFolder, false, true},
                             {"DanglingLink", Entry::DanglingLink, false, false},
                             {"Fifo", Entry::Fifo, false, false},
                         }),
                         [](const auto& info) { return std::string(info.param.label); });

using CopyFile = InScratchFolder;

TEST_F(CopyFile, ReplacesALongerTargetByteForByte)
{
    std::string contents;
    for (int i = 0; i < 300000; ++i) contents += static_cast<char>(i * 7 + i / 256);  // several kernel chunks, every byte value
    const std::string from = Write("source.nef", contents);
    // The target is 5000 bytes longer than the source, so a copy that overwrote without truncating
    // would leave a tail of 'z' and fail the comparison.
    const std::string to = Write("target.nef", std::string(contents.size() + 5000, 'z'));
    ASSERT_TRUE(CopyFileReplacing(from, to));
    EXPECT_EQ(ReadWholeFile(to), contents);
    // The source must be left untouched by the copy.
    EXPECT_EQ(ReadWholeFile(from), contents);
}

TEST_F(CopyFile, CopiesAnEmptyFile)
{
    const std::string to = Write("target", "old");
    ASSERT_TRUE(CopyFileReplacing(Write("empty", ""), to));
    EXPECT_EQ(ReadWholeFile(to), "");
}

TEST_F(CopyFile, CopiesAcrossFileSystems)
{
    // /dev/shm is used as a second file system; where it is absent the test is skipped rather than
    // failed.
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm here";
    const std::string from = Write("source", std::string(100000, 'q'));
    // Borrowing the scratch folder's own name keeps separate runs from sharing one target in
    // /dev/shm.
    const std::string to = "/dev/shm/" + fs::path(root_).filename().string() + "-copy";
    const bool copied = CopyFileReplacing(from, to);
    // The result is read and the target removed before any fatal assertion, so even a failing run
    // leaves nothing behind in /dev/shm.
    const std::string result = ReadWholeFile(to);
    fs::remove(to);
    ASSERT_TRUE(copied);
    EXPECT_EQ(result, std::string(100000, 'q'));
}

// The same file is reached by identical paths, through a symbolic link and through a hard link;
// each pair must be refused, and the unchanged contents show the file was not truncated first.
TEST_F(CopyFile, OntoItselfFailsAndKeepsTheFile)
{
    const std::string from = Write("photo.nef", "raw data");
    fs::create_symlink(from, Path("alias.nef"));
    fs::create_hard_link(from, Path("hard.nef"));
    EXPECT_FALSE(CopyFileReplacing(from, from));
    EXPECT_FALSE(CopyFileReplacing(from, Path("alias.nef")));
    EXPECT_FALSE(CopyFileReplacing(Path("hard.nef"), from));
    EXPECT_EQ(ReadWholeFile(from), "raw data");
}

// Covers a missing source, a missing target folder, a folder as source and a folder as target;
// none may create a target file or replace the folder.
TEST_F(CopyFile, FailuresReportFalseAndLeaveNoPartialTarget)
{
    const std::string from = Write("source", "data");
    EXPECT_FALSE(CopyFileReplacing(Path("missing"), Path("target")));
    EXPECT_FALSE(fs::exists(Path("target")));
    EXPECT_FALSE(CopyFileReplacing(from, Path("no-such-folder/target")));
    fs::create_directory(Path("folder"));
    EXPECT_FALSE(CopyFileReplacing(Path("folder"), Path("target")));
    EXPECT_FALSE(fs::exists(Path("target")));
    EXPECT_FALSE(CopyFileReplacing(from, Path("folder")));
    EXPECT_TRUE(fs::is_directory(Path("folder")));
}

// Writing to /dev/full fails for lack of space; the test also expects the device node to remain
// afterwards, so failure handling may not delete it.
TEST_F(CopyFile, AFullDeviceFailsAndIsNotRemoved)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    EXPECT_FALSE(CopyFileReplacing(Write("source", "data"), "/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST_F(CopyFile, AFifoAtEitherEndFailsAtOnce)
{
    // Opening a FIFO blocks until its other end is opened, so a helper that opened it before
    // checking its kind would hang this test.
    Make(Entry::Fifo, root_, Path("pipe"));
    EXPECT_FALSE(CopyFileReplacing(Path("pipe"), Path("target")));
    EXPECT_FALSE(CopyFileReplacing(Write("source", "data"), Path("pipe")));
    EXPECT_TRUE(fs::is_fifo(Path("pipe")));
}

using DeleteFile = InScratchFolder;

// Deleting the link must leave its target in place, and neither a folder nor a missing path counts
// as a file to delete.
TEST_F(DeleteFile, RemovesFilesAndLinksButNoFolders)
{
    const std::string file = Write("file", "x");
    Make(Entry::LinkToFile, root_, Path("link"));
    fs::create_directory(Path("folder"));
    EXPECT_TRUE(DeleteFileAt(file));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(DeleteFileAt(Path("link")));
    // target-file is the fixed name Make gives a file link's target.
    EXPECT_TRUE(fs::exists(Path("target-file")));
    EXPECT_FALSE(DeleteFileAt(Path("folder")));
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_FALSE(DeleteFileAt(Path("missing")));
}

struct ForceCase {
    const char* label;
    const char* relative;  // below the scratch folder
    bool made;
};

void PrintTo(const ForceCase& c, std::ostream* out) { *out << c.relative; }

class Force : public InScratchFolder, public ::testing::WithParamInterface<ForceCase> {};

// The file and the existing folder are made first so the UnderAFile, IsAFile and Existing cases
// have something to meet; made is both the expected return value and whether a folder ends up at
// the path.
TEST_P(Force, CreatesEveryMissingParent)
{
    Write("file", "x");
    fs::create_directory(Path("existing"));
    const std::string path = Path(GetParam().relative);
    EXPECT_EQ(ForceDirectories(path), GetParam().made);
    EXPECT_EQ(fs::is_directory(path), GetParam().made);
}

// An already existing folder counts as success, while a file anywhere along the path makes
// creation fail.
INSTANTIATE_TEST_SUITE_P(Paths, Force,
                         ::testing::ValuesIn(std::vector<ForceCase>{
                             {"OneLevel", "new", true},
                             {"ThreeLevels", "a/b/c", true},
                             {"TrailingSeparator", "a/b/", true},
                             {"DoubledSeparators", "a//b", true},
                             {"Existing", "existing", true},
                             {"BlanksAndNonAscii", "dossier été/Ünter ordner", true},
                             {"UnderAFile", "file/sub", false},
                             {"IsAFile", "file", false},
                         }),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ForceDirectoriesEmpty, AnEmptyPathIsNoFolder) { EXPECT_FALSE(ForceDirectories("")); }

struct SizeCase {
    const char* label;
    off_t size;
    int error;  // 0 when the size is returned
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.size << " bytes"; }

class Size32 : public InScratchFolder, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Size32, ReturnsTheSizeOrRaisesOverflow)
{
    const std::string path = Path("sparse");
    Write("sparse", "");
    // truncate extends the empty file to the requested size as a sparse file, so the
    // multi-gigabyte cases need almost no disk space.
    ASSERT_EQ(truncate(path.c_str(), GetParam().size), 0);
    // Cases without an error expect the exact size back; the rest expect a std::system_error
    // carrying that errno value.
    if (GetParam().error == 0) {
        EXPECT_EQ(FileSize32(path), GetParam().size);
        return;
    }
    try {
        FileSize32(path);
        FAIL() << "no error raised";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), GetParam().error);
    }
}

// 0x7FFFFFFF is 2147483647, the largest signed 32-bit value; 1 << 31 = 2147483648 is one byte
// more, and 5 << 30 = 5368709120 would read as 1073741824 if only the low 32 bits were kept, so
// both must raise EOVERFLOW.
INSTANTIATE_TEST_SUITE_P(Sizes, Size32,
                         ::testing::ValuesIn(std::vector<SizeCase>{
                             {"Empty", 0, 0},
                             {"Small", 4097, 0},
                             {"LargestThatFits", 0x7FFFFFFF, 0},
                             {"TwoGiB", off_t{1} << 31, EOVERFLOW},
                             {"FiveGiB", off_t{5} << 30, EOVERFLOW},
                         }),
                         [](const auto& info) { return std::string(info.param.label); });

using Size32Errors = InScratchFolder;

TEST_F(Size32Errors, CarryTheSystemsErrorCode)
{
    fs::create_directory(Path("folder"));
    Make(Entry::Fifo, root_, Path("pipe"));
    // Each path is paired with the errno its failure must carry; missing/below fails because its
    // parent does not exist.
    const std::map<std::string, int> cases{
        {Path("missing"), ENOENT}, {Path("folder"), EISDIR}, {Path("missing/below"), ENOENT}};
    for (const auto& [path, code] : cases) {
        try {
            FileSize32(path);
            ADD_FAILURE() << path << ": no error raised";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), code) << path;
            // The message must also name the path that failed.
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(FileSize32(Path("pipe")), 0);  // opens without waiting for a writer
}

using Enumerate = InScratchFolder;

TEST_F(Enumerate, GivesEveryEntryAndCountsLinksToFoldersAsFolders)
{
    fs::create_directory(Path("list"));
    const std::string list = Path("list");
    Write("list/photo.NEF", "x");
    fs::create_directory(Path("list/sub folder"));
    Make(Entry::LinkToFolder, root_, list + "/linked");
    fs::create_symlink(Path("list/photo.NEF"), list + "/alias.nef");
    fs::create_symlink(Path("nowhere"), list + "/dangling");

    // Each listing runs with and without a trailing separator, and both must give the same result.
    for (const std::string& folder : {list, list + "/"}) {
        std::map<std::string, bool> seen;
        // Entries are collected by name, so the comparison checks names and folder flags
        // independent of listing order.
        ASSERT_TRUE(EnumerateFolder(folder, [&](const FolderEntry& entry) { seen.emplace(entry.name, entry.is_folder); }));
        // The listing includes . and .., a link to a folder counts as a folder, and a link to a
        // file or a dangling link does not.
        const std::map<std::string, bool> expected{{".", true},          {"..", true},         {"photo.NEF", false},
                                                   {"sub folder", true}, {"linked", true},     {"alias.nef", false},
                                                   {"dangling", false}};
        EXPECT_EQ(seen, expected) << folder;
    }
}

TEST_F(Enumerate, AMissingFolderOrAFileFails)
{
    bool visited = false;
    const auto visit = [&](const FolderEntry&) { visited = true; };
    // Failure must be reported before any entry is visited.
    EXPECT_FALSE(EnumerateFolder(Path("missing"), visit));
    EXPECT_FALSE(EnumerateFolder(Write("file", "x"), visit));
    EXPECT_FALSE(visited);
}

using Identity = InScratchFolder;

// A symbolic link and a path through .. with a trailing separator resolve to the same identity as
// the direct path; another folder differs and a missing path gives no value.
TEST_F(Identity, SameFolderWhateverThePath)
{
    fs::create_directories(Path("a/b"));
    fs::create_directory(Path("c"));
    fs::create_directory_symlink(Path("a/b"), Path("link"));
    const auto direct = IdentityOf(Path("a/b"));
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(IdentityOf(Path("link")), direct);
    EXPECT_EQ(IdentityOf(Path("a/b/../b/")), direct);
    EXPECT_NE(IdentityOf(Path("c")), direct);
    EXPECT_EQ(IdentityOf(Path("missing")), std::nullopt);
}

}  // namespace
