// Names, sizes and removal of the files the conversion works with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Characters that end a folder part of a path: '/' here; '\' and ':' on Windows.
inline constexpr std::string_view kPosixSeparators = "/";
inline constexpr std::string_view kWindowsSeparators = "\\:";
inline constexpr std::string_view kPathSeparators = kPosixSeparators;
inline constexpr char kPathDelimiter = '/';

// The name with everything from its last dot replaced by suffix (appended as given); a dot
// before the last separator does not count.
std::string ReplaceExtension(const std::string& name, const std::string& suffix,
                             std::string_view separators = kPathSeparators);

// A path in the private temporary folder ending in suffix that names no existing file; each
// attempt leaves an empty "~~<hex>.TMP" placeholder behind.
std::string MakeTempFileName(const std::string& suffix);

// The size of an existing file; raises std::system_error carrying errno.
std::int32_t FileSizeOf(const std::string& path);

// The output extension of a format index: .jpg .bmp .gif .png .tiff, and .jpg for any other.
std::string OutputExtension(int format_index);

// dest_folder + the file name with the extension of the format index.
std::string OutputFileName(const std::string& dest_folder, const std::string& file_name, int format_index,
                           std::string_view separators = kPathSeparators);

// The success test: the file exists and is larger than zero bytes.
bool OutputExists(const std::string& path);
