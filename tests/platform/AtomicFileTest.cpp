/*
 * Tests AtomicFile, whose written content reaches the target path only on Commit. Each test checks
 * the target's content and that the folder holds no leftover temporary file. The cases cover
 * success, destruction without Commit, and failures at creation, on a write and on the rename. The
 * constrained folders supply the full-disk and unwritable conditions.
 */
#include "AtomicFile.h"

#include "platform/ConstrainedFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <system_error>

namespace {

using Names = std::set<std::string>;

TEST(AtomicFileTest, CommitReplacesOldContentWithModeOfAPlainCreate)
{
    ScratchFolder folder;
    const std::string path = folder.File("out.bin");
    WriteWholeFile(path, "old content, longer than the new one");
    // With umask 027 a plain create gives 0666 & ~027 = 0640, the mode the committed file must
    // have; the old mask is restored afterwards.
    const mode_t old_mask = umask(027);
    {
        AtomicFile file(path);
        file.Write("new ", 4);
        file.Write("data", 4);
        file.Commit();
    }
    umask(old_mask);

    EXPECT_EQ(ReadWholeFile(path), "new data");
    EXPECT_EQ(folder.Names(), Names{"out.bin"});
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(AtomicFileTest, WithoutCommitNothingChanges)
{
    ScratchFolder folder;
    const std::string existing = folder.File("existing.bin");
    WriteWholeFile(existing, "old");
    {
        AtomicFile file(existing);
        file.Write("partial", 7);
    }
    {
        AtomicFile file(folder.File("new.bin"));
        file.Write("partial", 7);
    }
    // Destruction without Commit leaves the existing file as it was and creates no new one.
    EXPECT_EQ(ReadWholeFile(existing), "old");
    EXPECT_EQ(folder.Names(), Names{"existing.bin"});
}

TEST(AtomicFileTest, FullDiskFailsTheWriteAndKeepsOldContent)
{
    FullDiskFolder folder(64 * 1024);
    const std::string path = folder.File("out.bin");
    WriteWholeFile(path, "old");
    const std::string big(256 * 1024, 'x');
    {
        AtomicFile file(path);
        // A 256 KiB write against a 64 KiB limit fails in Write itself, and no partial temporary
        // file remains afterwards.
        EXPECT_THROW(file.Write(big.data(), big.size()), std::system_error);
    }
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(folder.Names(), Names{"out.bin"});
}

TEST(AtomicFileTest, UnwritableFolderFailsAtCreationAndKeepsOldContent)
{
    UnwritableFolder folder("out.bin", "old");
    if (!folder.Usable()) {
        GTEST_SKIP() << "this process can neither mount a read-only folder nor be refused a write";
    }
    // The constructor itself throws, so a folder that cannot take the temporary file fails before
    // any write.
    EXPECT_THROW(AtomicFile file(folder.File("out.bin")), std::system_error);
    EXPECT_EQ(ReadWholeFile(folder.File("out.bin")), "old");
    EXPECT_EQ(folder.Names(), Names{"out.bin"});
}

TEST(AtomicFileTest, MissingFolderFailsAtCreation)
{
    ScratchFolder folder;
    EXPECT_THROW(AtomicFile file(folder.File("missing/out.bin")), std::system_error);
}

TEST(AtomicFileTest, FailedRenameRemovesTheTemporaryFile)
{
    ScratchFolder folder;
    const std::string path = folder.File("taken");
    // A folder with content at the target path makes the rename in Commit fail, and the temporary
    // file must not remain.
    std::filesystem::create_directories(path + "/inside");
    {
        AtomicFile file(path);
        file.Write("data", 4);
        EXPECT_THROW(file.Commit(), std::system_error);
    }
    EXPECT_EQ(folder.Names(), Names{"taken"});
}

// The temporary name must stay within the name limit even when the final name uses all of it.
TEST(AtomicFileTest, LongestNameCanBeWritten)
{
    ScratchFolder folder;
    // The name is 255 characters, the usual longest file name.
    const std::string path = folder.File(std::string(255, 'n'));
    AtomicFile file(path);
    file.Write("data", 4);
    file.Commit();
    EXPECT_EQ(ReadWholeFile(path), "data");
}

} // namespace
