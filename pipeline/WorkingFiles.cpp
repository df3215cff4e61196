/*
 * Builds the names of the temporary and output files of a conversion and removes the temporaries.
 * Temporary names come from a unique placeholder in the private temporary folder with its
 * extension swapped; output names swap the source name's extension for the chosen format's.
 * DeleteTempFiles removes Temp_File and Temp_TIFF, swallowing every error, so it can run from a
 * destructor.
 */
#include "WorkingFiles.h"

#include "ConverterWindow.h"
#include "FileSystem.h"
#include "TempFolder.h"

#include <array>

std::string ReplaceExtension(const std::string& name, const std::string& suffix, std::string_view separators)
{
    const std::size_t last = name.find_last_of(std::string(".").append(separators));
    // Examples with "/": "photo.nef" becomes "photo.tiff", while "a.b/c" finds '/' last and
    // becomes "a.b/c.tiff".
    if (last == std::string::npos || name[last] != '.') return name + suffix;
    return name.substr(0, last) + suffix;
}

std::string MakeTempFileName(const std::string& suffix)
{
    for (;;) {
        // The placeholder's own name is free, but with the new suffix it may name an existing
        // file, so the loop tries again.
        const std::string name = ReplaceExtension(CreateUniqueTempFile(PrivateTempFolder(), "~~"), suffix);
        if (!FileExists(name)) return name;
    }
}

std::int32_t FileSizeOf(const std::string& path) { return FileSize32(path); }

std::string OutputExtension(int format_index)
{
    static constexpr std::array<const char*, 5> kExtensions{".jpg", ".bmp", ".gif", ".png", ".tiff"};
    // Out of range, such as -1 or 5, falls back to ".jpg".
    if (format_index < 0 || format_index >= static_cast<int>(kExtensions.size())) return kExtensions[0];
    return kExtensions[static_cast<std::size_t>(format_index)];
}

std::string OutputFileName(const std::string& dest_folder, const std::string& file_name, int format_index,
                           std::string_view separators)
{
    return dest_folder + ReplaceExtension(file_name, OutputExtension(format_index), separators);
}

// An empty file counts as a failed conversion.
bool OutputExists(const std::string& path) { return FileExists(path) && FileSizeOf(path) > 0; }

namespace {

void DeleteQuietly(const std::string& path)
{
    try {
        if (FileExists(path)) DeleteFileAt(path);
    } catch (...) {
    }
}

}  // namespace

void ConverterWindow::DeleteTempFiles()
{
    DeleteQuietly(Temp_File);
    DeleteQuietly(Temp_TIFF);
}
