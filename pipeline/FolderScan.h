// The depth-first scan of a folder tree for raw files.
#pragma once

#include <functional>
#include <string>

// folder + one separator + name; no second separator when folder already ends in one.
std::string JoinPath(const std::string& folder, const std::string& name);

// True when the name's extension, from its last dot, is ".nef" in any letter case (A-Z only).
bool HasNefExtension(const std::string& name);

// Calls add_file for every ".nef" file in folder and all folders below it, depth first, in the
// order the file system gives the entries; folders whose names begin with "." are passed over.
// Links to folders are followed, but a folder already visited in this scan is not entered again.
void ScanFolderForRawFiles(const std::string& folder, const std::function<void(const std::string&)>& add_file);
