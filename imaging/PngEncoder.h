// PNG output: truecolour, the Sub filter on every row, one zlib stream at level 7 cut into IDAT
// chunks of 65535 bytes.
#pragma once

#include "AtomicFile.h"
#include "TiffImaging.h"

// Writes the whole PNG file: signature, IHDR, IDAT chunks of exactly 65535 bytes but the last,
// IEND. Bands of rows are deflated on all cores into the one stream. Raises ImagingError when
// zlib fails, std::bad_alloc, or std::system_error from the file or a thread.
void EncodePng(const Bitmap& bitmap, AtomicFile& out);
