#include "FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <system_error>

namespace {

std::optional<struct stat> StatOf(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0) close(fd_);
    }
    int Get() const { return fd_; }
    // Closes now, so that a failing close can be seen; true when it went well.
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

// O_NONBLOCK keeps a FIFO from holding the open forever; on files it changes nothing.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

bool WriteAll(int fd, const char* data, ssize_t count)
{
    while (count > 0) {
        const ssize_t written = write(fd, data, static_cast<std::size_t>(count));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        count -= written;
    }
    return true;
}

bool CopyByReadWrite(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!WriteAll(to, buffer, got)) return false;
    }
}

// Copies from the current offsets to the end of from. The kernel copies where it can (no data
// passes through this process); a file system or file kind it cannot serve falls back to
// read/write, which continues where the kernel stopped.
bool CopyContents(int from, int to)
{
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    for (;;) {
        const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
        if (copied == 0) return true;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        break;
    }
    for (;;) {
        const ssize_t sent = sendfile(to, from, nullptr, kChunk);
        if (sent == 0) return true;
        if (sent > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EINVAL && errno != ENOSYS) return false;
        break;
    }
    return CopyByReadWrite(from, to);
}

bool IsFolder(const std::string& path)
{
    const auto info = StatOf(path);
    return info && S_ISDIR(info->st_mode);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + '/' + name;
}

[[noreturn]] void RaiseErrno(int code, const std::string& what, const std::string& path)
{
    throw std::system_error(code, std::generic_category(), what + " \"" + path + "\"");
}

}  // namespace

bool FileExists(const std::string& path)
{
    const auto info = StatOf(path);
    return info && S_ISREG(info->st_mode);
}

bool DirectoryExists(const std::string& path) { return IsFolder(path); }

bool CopyFileReplacing(const std::string& from, const std::string& to)
{
    Descriptor source(open(from.c_str(), kReadFlags));
    struct stat source_info {};
    if (source.Get() < 0 || fstat(source.Get(), &source_info) != 0 || !S_ISREG(source_info.st_mode))
        return false;
    // Opening the source itself as the target would truncate it before a byte is read.
    if (const auto target_info = StatOf(to);
        target_info && target_info->st_dev == source_info.st_dev && target_info->st_ino == source_info.st_ino)
        return false;

    // Non-blocking here too: a FIFO at the target fails at once instead of waiting for a reader.
    Descriptor target(open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
    if (target.Get() < 0) return false;
    struct stat target_info {};
    const bool target_is_file = fstat(target.Get(), &target_info) == 0 && S_ISREG(target_info.st_mode);
    if (CopyContents(source.Get(), target.Get()) && target.Close()) return true;
    // A partial copy would pass for a finished one; only a plain file is ours to remove.
    if (target_is_file) unlink(to.c_str());
    return false;
}

bool DeleteFileAt(const std::string& path) { return unlink(path.c_str()) == 0; }

bool ForceDirectories(const std::string& path)
{
    if (path.empty()) return false;
    for (std::size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1))
        mkdir(path.substr(0, end).c_str(), 0777);
    mkdir(path.c_str(), 0777);
    return IsFolder(path);
}

std::int32_t FileSize32(const std::string& path)
{
    Descriptor file(open(path.c_str(), kReadFlags));
    if (file.Get() < 0) RaiseErrno(errno, "Cannot open", path);
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) RaiseErrno(errno, "Cannot read the size of", path);
    if (S_ISDIR(info.st_mode)) RaiseErrno(EISDIR, "Cannot open", path);
    if (info.st_size > std::numeric_limits<std::int32_t>::max())
        RaiseErrno(EOVERFLOW, "Cannot read the size of", path);
    return static_cast<std::int32_t>(info.st_size);
}

bool EnumerateFolder(const std::string& folder, const std::function<void(const FolderEntry&)>& visit)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
    if (!listing) return false;
    while (const dirent* entry = readdir(listing.get())) {
        FolderEntry item{entry->d_name, entry->d_type == DT_DIR};
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) item.is_folder = IsFolder(JoinPath(folder, item.name));
        visit(item);
    }
    return true;
}

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    const auto info = StatOf(path);
    if (!info) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info->st_dev), static_cast<std::uint64_t>(info->st_ino)};
}
