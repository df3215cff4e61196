// Folders for tests of writes that must fail: a scratch folder removed with its content, a folder on
// a nearly full disk and a folder in which nothing can be created.
#pragma once

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

inline void WriteWholeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// A new empty folder under $TMPDIR (or /tmp), removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quorvane-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = pattern;
    }
    virtual ~ScratchFolder()
    {
        chmod(path_.c_str(), 0700);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // The names of the folder's entries.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

protected:
    // Mounts a tmpfs on the folder inside a mount namespace of this process's own, so that no
    // mount outlives the test process. False where the process may not mount.
    bool MountTmpfs(const std::string& options, unsigned long flags)
    {
        static const bool private_mounts = unshare(CLONE_NEWNS) == 0 &&
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        mounted_ = private_mounts && mount("tmpfs", path_.c_str(), "tmpfs", flags, options.c_str()) == 0;
        return mounted_;
    }
    void RemountReadOnly() { mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr); }
    void Unmount()
    {
        if (mounted_) {
            umount2(path_.c_str(), MNT_DETACH);
            mounted_ = false;
        }
    }

private:
    std::string path_;
    bool mounted_ = false;
};

// A folder in which no file may grow beyond `capacity` bytes: a tmpfs of that size where this
// process may mount one, else an ordinary folder under a file-size limit for the whole process
// (writes past it fail with EFBIG, SIGXFSZ ignored), lifted again at the end.
class FullDiskFolder : public ScratchFolder {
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
        Unmount();
    }

private:
    bool limited_ = false;
    rlimit old_limit_{};
    sighandler_t old_handler_ = SIG_DFL;
};

// A folder holding `file` with `content` in which nothing can be created or changed: a read-only
// tmpfs where this process may mount one, else a folder without write permission. Usable() is
// false where neither holds (a privileged process that may not mount).
class UnwritableFolder : public ScratchFolder {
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
    ~UnwritableFolder() override { Unmount(); }

    bool Usable() const { return usable_; }

private:
    bool usable_ = false;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
