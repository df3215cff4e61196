// Writing one output and the batch's helpers shared with the command-line converter.
#pragma once

#include <string>

// Writes the decoder's TIFF to dest_file in the format of the index (0 JPEG at jpeg_quality, 1 BMP,
// 2 GIF, 3 PNG, 4 a copy of the TIFF itself). Never raises; the success test tells.
void WriteOutputFile(int format_index, const std::string& temp_tiff, const std::string& dest_file,
                     int jpeg_quality = 100);
