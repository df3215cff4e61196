// JPEG output through libjpeg: baseline, three-component colour, built in memory and written in one piece.
#pragma once

#include "AtomicFile.h"
#include "TiffImaging.h"

// Writes the whole JPEG file at the given quality (1 to 100). Raises ImagingError when libjpeg
// refuses the image (more than 65500 pixels a side, say) or runs out of memory, before anything is
// written, or std::system_error from the file.
void EncodeJpeg(const Bitmap& bitmap, int quality, AtomicFile& out);
