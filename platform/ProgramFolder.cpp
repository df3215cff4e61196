/*
 * Returns the running executable's folder, trailing slash included, read from /proc/self/exe.
 */
#include "ProgramFolder.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

std::string ProgramFolder()
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) throw std::system_error(errno, std::generic_category(), "Cannot find the program's folder");
        // A length equal to the buffer size may be truncated, so the buffer doubles and the read
        // repeats.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            const std::string program(buffer.data(), static_cast<std::size_t>(length));
            return program.substr(0, program.rfind('/') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}
