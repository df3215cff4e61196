// Floyd-Steinberg error diffusion of a Bitmap onto a palette, one row of indices at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "NearestColour.h"
#include "OctreeQuantizer.h"
#include "TiffImaging.h"

// Rows run from the top, the first left to right and each next one the other way. A pixel's
// colour plus the error diffused to it, each channel clamped to 0-255, is matched to the nearest
// palette entry; the difference between the two goes 7/16 to the next pixel of the row and 3/16,
// 5/16 and 1/16 to the pixels below behind, below and below ahead. Errors are kept in sixteenths
// and rounded to the nearest whole value, halves up, when they reach their pixel.
class FloydSteinbergDither {
public:
    // The bitmap must outlive the dither; the palette holds 1 to 256 entries.
    FloydSteinbergDither(const Bitmap& bitmap, const std::vector<RgbColour>& palette);

    // The palette indices of the next row down, left to right, Width() of them; valid until the
    // next call. Called at most Height() times.
    const std::uint8_t* NextRow();

private:
    const Bitmap& bitmap_;
    std::vector<RgbColour> palette_;
    NearestColour nearest_;
    std::int32_t row_ = 0;
    // Three channels per pixel and one spare pixel at each end, so that the error spread past
    // either edge needs no test.
    std::vector<std::int32_t> row_errors_;
    std::vector<std::int32_t> below_errors_;
    std::vector<std::uint8_t> indices_;
};
