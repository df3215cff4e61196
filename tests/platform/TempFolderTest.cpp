/*
 * Tests the per-user private temporary folder and the unique temporary file creator with $TMPDIR
 * pointed at a scratch folder. PrivateTempFolder is checked for its path, its 0700 mode, its
 * reuse, its fallback to /tmp and its refusal of links, files, wider modes and other owners, each
 * reported as a std::system_error errno. CreateUniqueTempFile is checked for the name and mode of
 * what it creates, for collisions between two processes and for skipping taken names without
 * following links. ErrorOf turns a thrown error into an int so each case compares it directly.
 */
#include "TempFolder.h"

#include "fakes/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A scratch folder that stands in as $TMPDIR; the previous value comes back afterwards.
class TempDirSet : public ::testing::Test {
protected:
    // The path the private folder is expected at, named after the effective user id under root_.
    std::string Private() const { return root_ + "/quorvane-" + std::to_string(geteuid()); }

    ScratchFolder scratch_;
    const std::string root_ = scratch_.Path();
    // Declared after root_, so the scratch path exists before $TMPDIR is pointed at it.
    ScopedTmpdir tmpdir_{root_};
};

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    // lstat reports a link as itself, so a link cannot pass for the folder it points to.
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Returns 0 when nothing is thrown and the errno value of a std::system_error otherwise; any other
// exception escapes to the test.
int ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return 0;
}

using PrivateFolder = TempDirSet;

TEST_F(PrivateFolder, IsCreatedForTheUserAloneAndReused)
{
    const std::string folder = PrivateTempFolder();
    EXPECT_EQ(folder, Private() + "/");
    EXPECT_TRUE(S_ISDIR(ModeOf(Private())));
    // Masking with 07777 keeps the special bits too, so a setuid, setgid or sticky bit would also
    // fail the check.
    EXPECT_EQ(ModeOf(Private()) & 07777, 0700u);
    std::ofstream(folder + "kept") << "x";
    // A second call returns the same path and keeps the file written there, so the folder is
    // reused rather than recreated.
    EXPECT_EQ(PrivateTempFolder(), folder);
    EXPECT_TRUE(fs::exists(folder + "kept"));
}

TEST_F(PrivateFolder, TrailingSeparatorsOfTmpdirAreNotDoubled)
{
    // Two trailing separators on $TMPDIR must still give a single separator before the folder
    // name.
    setenv("TMPDIR", (root_ + "//").c_str(), 1);
    EXPECT_EQ(PrivateTempFolder(), Private() + "/");
}

// Only an absolute $TMPDIR is taken: every path handed to the decoder must be absolute.
TEST_F(PrivateFolder, EmptyOrRelativeTmpdirFallsBackToTmp)
{
    const std::string expected = "/tmp/quorvane-" + std::to_string(geteuid()) + "/";
    // An empty value, a relative path and one starting with a dash all fall back to /tmp.
    for (const char* value : {"", "relative/folder", "-w"}) {
        setenv("TMPDIR", value, 1);
        EXPECT_EQ(PrivateTempFolder(), expected) << '"' << value << '"';
    }
}

struct RefusalCase {
    const char* label;
    std::function<void(const std::string& root, const std::string& path)> plant;
    int error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

class Refusal : public TempDirSet, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, SomethingPlantedAtTheNameIsRefused)
{
    // Each case plants its entry where the private folder would go before the call is made.
    GetParam().plant(root_, Private());
    EXPECT_EQ(ErrorOf([] { PrivateTempFolder(); }), GetParam().error);
}

// Links are refused with ELOOP even when they lead to a 0700 folder of the same user, a file with
// ENOTDIR, and folders with any permission beyond 0700 with EPERM; perms::all gives 0777 and the
// last case leaves 0740.
INSTANTIATE_TEST_SUITE_P(
    Plants, Refusal,
    ::testing::ValuesIn(std::vector<RefusalCase>{
        {"LinkToAFolderOfOurs",
         [](const std::string& root, const std::string& path) {
             fs::create_directory(root + "/elsewhere");
             fs::permissions(root + "/elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(root + "/elsewhere", path);
         },
         ELOOP},
        {"DanglingLink", [](const std::string& root, const std::string& path) { fs::create_symlink(root + "/gone", path); },
         ELOOP},
        {"File", [](const std::string&, const std::string& path) { std::ofstream(path) << "x"; }, ENOTDIR},
        {"FolderOpenToOthers",
         [](const std::string&, const std::string& path) {
             fs::create_directory(path);
             fs::permissions(path, fs::perms::all);
         },
         EPERM},
        {"FolderReadableByTheGroup",
         [](const std::string&, const std::string& path) {
             fs::create_directory(path);
             fs::permissions(path, fs::perms::owner_all | fs::perms::group_read);
         },
         EPERM},
    }),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PrivateFolder, AFolderOfAnotherUserIsRefused)
{
    fs::create_directory(Private());
    fs::permissions(Private(), fs::perms::owner_all);
    // Giving the folder to another user needs privilege, so unprivileged runs skip rather than
    // fail.
    if (chown(Private().c_str(), geteuid() + 1, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "only root can give the folder away";
    EXPECT_EQ(ErrorOf([] { PrivateTempFolder(); }), EPERM);
}

TEST_F(PrivateFolder, AMissingTmpdirIsAnError)
{
    setenv("TMPDIR", (root_ + "/missing").c_str(), 1);
    // A $TMPDIR that does not exist is reported as ENOENT instead of being replaced by /tmp.
    EXPECT_EQ(ErrorOf([] { PrivateTempFolder(); }), ENOENT);
}

using UniqueFile = TempDirSet;

TEST_F(UniqueFile, CreatesAnEmptyPrivateFileUnderANewName)
{
    const std::string folder = root_ + "/";
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const std::string name = CreateUniqueTempFile(folder, "~~");
        // Names are the prefix, one to four uppercase hex digits and .TMP, directly inside the
        // folder passed in.
        EXPECT_TRUE(std::regex_match(name, std::regex(folder + "~~[0-9A-F]{1,4}\\.TMP"))) << name;
        EXPECT_TRUE(S_ISREG(ModeOf(name)));
        EXPECT_EQ(ModeOf(name) & 07777, 0600u);
        EXPECT_EQ(fs::file_size(name), 0u);
        names.insert(name);
    }
    // Twenty distinct paths show that each call picked a fresh name.
    EXPECT_EQ(names.size(), 20u);
}

TEST_F(UniqueFile, TwoProcessesAtOnceNeverShareAName)
{
    const std::string folder = root_ + "/";
    // Parent and child each create 200 files at once in the same folder; 400 entries afterwards
    // means no name was handed to both.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < 200; ++i) CreateUniqueTempFile(folder, "~~");
        // _exit skips exit handlers and destructors, so the child does not run the parent's test
        // teardown.
        _exit(0);
    }
    for (int i = 0; i < 200; ++i) CreateUniqueTempFile(folder, "~~");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 400);
}

// Every number but one is taken, half of them by links that point where nothing may be created:
// the one free number is found, nothing is written through a link, and then it gives up.
TEST_F(UniqueFile, SkipsTakenNamesWithoutFollowingLinksAndThenGivesUp)
{
    const std::string folder = root_ + "/names/";
    fs::create_directory(folder);
    constexpr unsigned kFree = 0x1F2E;
    char name[16];
    // Every number from 1 to 0xFFFF except kFree is taken: even ones by links to planted-N paths
    // under root_ that do not exist, odd ones by empty files.
    for (unsigned number = 1; number <= 0xFFFF; ++number) {
        if (number == kFree) continue;
        std::snprintf(name, sizeof name, "~~%X.TMP", number);
        const std::string path = folder + name;
        if (number % 2 == 0) {
            ASSERT_EQ(symlink((root_ + "/planted-" + std::to_string(number)).c_str(), path.c_str()), 0);
        } else {
            const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    }
    EXPECT_EQ(CreateUniqueTempFile(folder, "~~"), folder + "~~1F2E.TMP");
    // With the one free name used up, the next call gives up with EEXIST.
    EXPECT_EQ(ErrorOf([&] { CreateUniqueTempFile(folder, "~~"); }), EEXIST);
    // No planted- entry may appear, which shows no file was created through a link.
    for (const auto& entry : fs::directory_iterator(root_))
        EXPECT_EQ(entry.path().filename().string().rfind("planted-", 0), std::string::npos) << entry.path();
}

TEST_F(UniqueFile, AFolderThatCannotHoldFilesIsAnError)
{
    // A folder that does not exist makes creation fail with ENOENT.
    EXPECT_EQ(ErrorOf([&] { CreateUniqueTempFile(root_ + "/missing/", "~~"); }), ENOENT);
}

}  // namespace
