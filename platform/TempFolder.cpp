#include "TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace {

// Unique numbers run from 1 to FFFF, as on Windows; every number is tried once before giving up.
constexpr unsigned kHighestNumber = 0xFFFF;

[[noreturn]] void Refuse(int code, const std::string& what, const std::string& path)
{
    throw std::system_error(code, std::generic_category(), what + " \"" + path + "\"");
}

// $TMPDIR when it is an absolute path (every path handed to the decoder must be), else /tmp.
std::string SystemTempFolder()
{
    const char* configured = std::getenv("TMPDIR");
    std::string folder = configured != nullptr && configured[0] == '/' ? configured : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Lets the folder stand only when nobody else can have put anything into it.
void RequirePrivateFolder(const std::string& folder)
{
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) Refuse(errno, "Cannot use the temporary folder", folder);
    if (S_ISLNK(info.st_mode)) Refuse(ELOOP, "The temporary folder is a link:", folder);
    if (!S_ISDIR(info.st_mode)) Refuse(ENOTDIR, "The temporary folder is not a folder:", folder);
    if (info.st_uid != geteuid()) Refuse(EPERM, "The temporary folder belongs to another user:", folder);
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        Refuse(EPERM, "The temporary folder is open to other users:", folder);
}

// Where this process starts looking for a free number: differs from one process to the next, so
// that two programs at once do not walk the same sequence of taken names.
unsigned FirstNumber()
{
    const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned long long mixed = (ticks ^ (static_cast<unsigned long long>(getpid()) << 20)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<unsigned>(mixed >> 48) % kHighestNumber + 1;
}

// The next number to try in this process; one sequence across calls, wrapping after FFFF.
unsigned TakeNumber()
{
    static std::atomic<unsigned> next{FirstNumber()};
    return (next.fetch_add(1) - 1) % kHighestNumber + 1;
}

std::string HexName(const std::string& folder, const std::string& prefix, unsigned number)
{
    char digits[9];
    std::snprintf(digits, sizeof digits, "%X", number);
    return folder + prefix + digits + ".TMP";
}

}  // namespace

std::string PrivateTempFolder()
{
    const std::string folder = SystemTempFolder() + "/quorvane-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Refuse(errno, "Cannot create the temporary folder", folder);
    RequirePrivateFolder(folder);
    return folder + '/';
}

std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix)
{
    for (unsigned tried = 0; tried < kHighestNumber; ++tried) {
        const std::string name = HexName(folder, prefix, TakeNumber());
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST) Refuse(errno, "Cannot create a temporary file in", folder);
    }
    Refuse(EEXIST, "No free temporary name is left in", folder);
}
