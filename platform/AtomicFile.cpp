#include "AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>
#include <utility>

namespace {

// Leaves room under the usual 255-byte name limit for the dot and the random suffix.
constexpr std::size_t kNameKept = 200;
constexpr int kSuffixLength = 8;
constexpr int kAttempts = 100;

[[noreturn]] void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// "<folder>/.<name>." with the name cut short enough that a suffix still fits.
std::string TempPrefix(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, name_start) + "." + path.substr(name_start, kNameKept) + ".";
}

std::string RandomSuffix(std::random_device& source)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string suffix;
    for (int i = 0; i < kSuffixLength; ++i) {
        suffix += kLetters[pick(source)];
    }
    return suffix;
}

} // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path))
{
    // Created like any new file (mode 0666 less the umask, the folder's default ACL applying), but
    // only if the name is new, so nothing that already lies there is ever followed or reused.
    const std::string prefix = TempPrefix(path_);
    std::random_device source;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temp_path_ = prefix + RandomSuffix(source);
        fd_ = open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    ThrowErrno("Cannot create a temporary file beside " + path_);
}

AtomicFile::~AtomicFile()
{
    if (fd_ >= 0) {
        close(fd_);
    }
    if (!committed_) {
        unlink(temp_path_.c_str());
    }
}

void AtomicFile::Write(const void* data, std::size_t size)
{
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd_, next, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno("Cannot write " + temp_path_);
        }
        if (written == 0) {
            errno = ENOSPC;
            ThrowErrno("Cannot write " + temp_path_);
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
}

void AtomicFile::Commit()
{
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0) {
        ThrowErrno("Cannot close " + temp_path_);
    }
    if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        ThrowErrno("Cannot replace " + path_);
    }
    committed_ = true;
}
