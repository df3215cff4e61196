// The GIF palette: octree colour quantisation of a Bitmap's own colours.
#pragma once

#include <cstdint>
#include <vector>

#include "TiffImaging.h"

struct RgbColour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;

    friend bool operator==(const RgbColour&, const RgbColour&) = default;
};

// At most 256 colours: the mean colours (each channel's sum over the pixel count, rounded down)
// of the leaves of an octree of depth 6 over every pixel, alpha ignored. While the tree has more
// than 256 leaves, the node whose leaf children add the least squared colour error when merged
// into it becomes a leaf. The entries follow the tree's order; the result is never empty.
std::vector<RgbColour> OctreePalette(const Bitmap& bitmap);
