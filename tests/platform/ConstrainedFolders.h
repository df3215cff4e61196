// Scratch folders for tests of writes that must fail: a folder on a nearly full disk and a folder in
// which nothing can be created.
#pragma once

#include "fakes/ScratchFolder.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

// A scratch folder on which a tmpfs may be mounted; the mount goes with the folder.
class MountableFolder : public ScratchFolder {
public:
    ~MountableFolder() override
    {
        if (mounted_) {
            umount2(Path().c_str(), MNT_DETACH);
        }
    }

protected:
    // Mounts a tmpfs on the folder inside a mount namespace of this process's own, so that no
    // mount outlives the test process. False where the process may not mount.
    bool MountTmpfs(const std::string& options, unsigned long flags)
    {
        static const bool private_mounts = unshare(CLONE_NEWNS) == 0 &&
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        mounted_ = private_mounts && mount("tmpfs", Path().c_str(), "tmpfs", flags, options.c_str()) == 0;
        return mounted_;
    }
    void RemountReadOnly() { mount(nullptr, Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr); }

private:
    bool mounted_ = false;
};

// A folder in which no file may grow beyond `capacity` bytes: a tmpfs of that size where this
// process may mount one, else an ordinary folder under a file-size limit for the whole process
// (writes past it fail with EFBIG, SIGXFSZ ignored), lifted again at the end.
class FullDiskFolder : public MountableFolder {
public:
    explicit FullDiskFolder(std::size_t capacity)
    {
        if (MountTmpfs("size=" + std::to_string(capacity), 0)) {
            return;
        }
        getrlimit(RLIMIT_FSIZE, &old_limit_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_limit_;
        limit.rlim_cur = capacity;
        setrlimit(RLIMIT_FSIZE, &limit);
        limited_ = true;
    }
    ~FullDiskFolder() override
    {
        if (limited_) {
            setrlimit(RLIMIT_FSIZE, &old_limit_);
            signal(SIGXFSZ, old_handler_);
        }
    }

private:
    bool limited_ = false;
    rlimit old_limit_{};
    sighandler_t old_handler_ = SIG_DFL;
};

// A folder holding `file` with `content` in which nothing can be created or changed: a read-only
// tmpfs where this process may mount one, else a folder without write permission. Usable() is
// false where neither holds (a privileged process that may not mount).
class UnwritableFolder : public MountableFolder {
public:
    UnwritableFolder(const std::string& file, const std::string& content)
    {
        const bool mounted = MountTmpfs("size=64k", 0);
        WriteWholeFile(File(file), content);
        if (mounted) {
            RemountReadOnly();
        } else {
            chmod(Path().c_str(), 0555);
        }
        const std::string probe = File("probe");
        std::ofstream created(probe);
        usable_ = !created.is_open();
        if (!usable_) {
            unlink(probe.c_str());
        }
    }

    bool Usable() const { return usable_; }

private:
    bool usable_ = false;
};
