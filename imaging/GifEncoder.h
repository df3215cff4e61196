// GIF87a output of a Bitmap: octree palette, Floyd-Steinberg dithering, LZW.
#pragma once

#include "AtomicFile.h"
#include "TiffImaging.h"

// Writes the whole GIF file for the bitmap. Raises on failure (std::system_error from the file,
// std::bad_alloc, or ImagingError for a size a GIF cannot record).
void EncodeGif(const Bitmap& bitmap, AtomicFile& out);
