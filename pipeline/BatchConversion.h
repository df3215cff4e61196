// Writing one output and the batch's helpers shared with the command-line converter.
#pragma once

#include <string>

// Writes the decoder's TIFF to dest_file in the format of the index (0 JPEG at jpeg_quality, 1 BMP,
// 2 GIF, 3 PNG, 4 a copy of the TIFF itself). Never raises; the success test tells.
void WriteOutputFile(int format_index, const std::string& temp_tiff, const std::string& dest_file,
                     int jpeg_quality = 100);

// Writes as WriteOutputFile, then applies the success test to what the write left: true when
// dest_file now holds a non-empty file that this write put there. An older output that the writer
// failed to replace does not count. Raises std::system_error when the output's size cannot be read.
bool WriteOutputFileChecked(int format_index, const std::string& temp_tiff, const std::string& dest_file,
                            int jpeg_quality = 100);
