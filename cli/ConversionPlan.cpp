/*
 * Builds the run's file list from the inputs in order. A file is added as it stands, a folder goes
 * through ScanFolderForRawFiles, and each path is added only once. Only the first missing input is
 * recorded, and recording it does not end the listing. Each PlannedFile gets its destination when
 * it is added, so with keep_tree the folders below the scanned input are carried into it.
 * GroupBySharedOutput then buckets the list by destination, and FirstExistingOutput checks those
 * destinations on disk.
 */
#include "ConversionPlan.h"

#include "FileSystem.h"
#include "FolderScan.h"
#include "WorkingFiles.h"

#include <unordered_map>
#include <unordered_set>

namespace {

std::string WithSeparator(const std::string& folder)
{
    // Adds the separator only when it is missing: "out" becomes "out/", and "out/" stays as it is.
    return !folder.empty() && folder.back() == kPathDelimiter ? folder : folder + kPathDelimiter;
}

PlannedFile Plan(const std::string& source, const std::string& dest_folder, int format_index)
{
    // For "a/b/c.NEF" the last '/' is at 3, so the name starts at 4 and is "c.NEF".
    const std::size_t name_start = source.rfind(kPathDelimiter) + 1;  // 0 when there is no separator
    PlannedFile file{source, source.substr(name_start), dest_folder, {}};
    file.dest_file = OutputFileName(dest_folder, file.file_name, format_index);
    return file;
}

// The folders between a scanned folder and a file found in it, ending in '/' (empty for a file
// right in it). The scan joins every path onto the folder as given, so it is a plain prefix.
std::string FoldersBelow(const std::string& scanned_folder, const std::string& found)
{
    // Scanning "in" and finding "in/x/f.NEF": the prefix "in/" is 3 long, below is "x/f.NEF" and
    // the result is "x/". For "in/f.NEF", npos plus one is 0, so the result is empty.
    const std::string below = found.substr(WithSeparator(scanned_folder).size());
    return below.substr(0, below.rfind(kPathDelimiter) + 1);
}

class SourceCollector {
public:
    SourceCollector(const std::string& output_folder, bool keep_tree, int format_index)
        : output_folder_(WithSeparator(output_folder)), keep_tree_(keep_tree), format_index_(format_index)
    {
    }

    void AddInput(const std::string& input)
    {
        if (FileExists(input)) {
            Add(input, output_folder_);
        } else if (DirectoryExists(input)) {
            ScanFolderForRawFiles(input, [&](const std::string& found) {
                Add(found, keep_tree_ ? output_folder_ + FoldersBelow(input, found) : output_folder_);
            });
        } else if (list_.missing_input.empty()) {
            list_.missing_input = input;
        }
    }

    SourceList Take() { return std::move(list_); }

private:
    void Add(const std::string& source, const std::string& dest_folder)
    {
        // A repeated path is dropped, so the destination from its first listing stands.
        if (listed_.insert(source).second) list_.files.push_back(Plan(source, dest_folder, format_index_));
    }

    std::string output_folder_;
    bool keep_tree_;
    int format_index_;
    std::unordered_set<std::string> listed_;
    SourceList list_;
};

}  // namespace

SourceList ListSources(const std::vector<std::string>& inputs, const std::string& output_folder, bool keep_tree,
                       int format_index)
{
    SourceCollector collector(output_folder, keep_tree, format_index);
    for (const std::string& input : inputs) collector.AddInput(input);
    return collector.Take();
}

std::vector<std::vector<PlannedFile>> GroupBySharedOutput(const std::vector<PlannedFile>& files)
{
    std::vector<std::vector<PlannedFile>> groups;
    std::unordered_map<std::string, std::size_t> group_of_output;
    for (const PlannedFile& file : files) {
        // A new output gets the index of the group about to be appended, and a repeated output
        // finds its earlier group.
        const auto [at, is_new] = group_of_output.try_emplace(file.dest_file, groups.size());
        if (is_new) groups.emplace_back();
        groups[at->second].push_back(file);
    }
    return groups;
}

std::string FirstExistingOutput(const std::vector<PlannedFile>& files)
{
    for (const PlannedFile& file : files) {
        if (FileExists(file.dest_file)) return file.dest_file;
    }
    return {};
}
