// File and folder services on POSIX paths (UTF-8 bytes as the file system holds them).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// True only for an existing file (a link is followed); false for a folder or nothing.
bool FileExists(const std::string& path);

// True only for an existing folder (a link is followed).
bool DirectoryExists(const std::string& path);

// Copies a file byte for byte, replacing the target. False when it did not complete.
bool CopyFileReplacing(const std::string& from, const std::string& to);

// Removes a file. False when it could not.
bool DeleteFileAt(const std::string& path);

// Creates a folder together with every missing parent. True when the folder exists afterwards.
bool ForceDirectories(const std::string& path);

// The size of an existing file as a signed 32-bit count. Raises std::system_error with errno when
// the file cannot be opened or its size read, or EOVERFLOW when the size does not fit.
std::int32_t FileSize32(const std::string& path);

// One entry of a folder: its name and whether it is a folder (links to folders count as folders).
struct FolderEntry {
    std::string name;
    bool is_folder = false;
};

// Calls visit for every entry of a folder ("." and ".." included), in the order the file system
// gives them. False when the folder cannot be opened.
bool EnumerateFolder(const std::string& folder, const std::function<void(const FolderEntry&)>& visit);

// What tells one folder from another, whatever the path that reaches it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);
