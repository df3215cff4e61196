#include "FolderScan.h"

#include "FileSystem.h"
#include "WorkingFiles.h"

#include <set>
#include <vector>

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == kPathDelimiter) return folder + name;
    return folder + kPathDelimiter + name;
}

bool HasNefExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == ".nef";
}

// The scan keeps the identities of the folders it has entered, so that a link back to a folder
// above it (or to any folder seen before) is not entered a second time.
static void ScanFolder(const std::string& folder, std::set<FileIdentity>& visited,
                       const std::function<void(const std::string&)>& add_file)
{
    const std::optional<FileIdentity> identity = IdentityOf(folder);
    if (!identity || !visited.insert(*identity).second) return;

    // The entries are read first and the folder closed before going deeper, so that a deep tree
    // does not hold one open folder per level.
    std::vector<FolderEntry> entries;
    if (!EnumerateFolder(folder, [&entries](const FolderEntry& entry) { entries.push_back(entry); })) return;

    for (const FolderEntry& entry : entries) {
        if (entry.is_folder) {
            if (!entry.name.starts_with('.')) ScanFolder(JoinPath(folder, entry.name), visited, add_file);
        } else if (HasNefExtension(entry.name)) {
            add_file(JoinPath(folder, entry.name));
        }
    }
}

void ScanFolderForRawFiles(const std::string& folder, const std::function<void(const std::string&)>& add_file)
{
    std::set<FileIdentity> visited;
    ScanFolder(folder, visited, add_file);
}
