// Which files a run converts, and where each output goes.
#pragma once

#include <string>
#include <vector>

struct PlannedFile {
    std::string source;       // the path as listed
    std::string file_name;    // the part of source after its last '/'
    std::string dest_folder;  // ends in '/'
    std::string dest_file;    // dest_folder + file_name with the format's extension
};

struct SourceList {
    std::vector<PlannedFile> files;  // in list order
    std::string missing_input;       // the first input that is neither a file nor a folder
};

// Lists the inputs as the window's list takes them: a file whatever its extension, a folder
// scanned depth first for NEF files, a path listed once (exact comparison, letter case counting).
// Outputs go to output_folder; with keep_tree, a file found in a folder input goes to the same
// folders below output_folder as it lies below the input.
SourceList ListSources(const std::vector<std::string>& inputs, const std::string& output_folder, bool keep_tree,
                       int format_index);

// The files grouped by output path: the files of a group in list order, the groups in the order
// of their first files.
std::vector<std::vector<PlannedFile>> GroupBySharedOutput(const std::vector<PlannedFile>& files);

// The output path of the first file, in list order, whose output exists as a file; empty when none
// does.
std::string FirstExistingOutput(const std::vector<PlannedFile>& files);
