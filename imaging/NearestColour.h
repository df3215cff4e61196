// The palette entry nearest to a colour, found fast and exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "OctreeQuantizer.h"

// Finds the entry with the smallest squared RGB distance, and among equally near entries the
// one with the lowest index, as a scan of the whole palette would. Colour space is cut into
// cubes 16 values wide; each cube keeps, sorted by their least possible distance to it, only
// the entries that can be nearest to some colour inside it, and a search stops at the first
// entry that cannot beat the best found. A cube's list is made when a colour first falls in it.
class NearestColour {
public:
    // The palette holds 1 to 256 entries.
    explicit NearestColour(const std::vector<RgbColour>& palette);

    // Each channel 0 to 255.
    std::uint8_t Find(int red, int green, int blue);

private:
    static constexpr int kCubeBits = 4;
    static constexpr int kCubesPerChannel = 256 >> kCubeBits;

    // Distances are kept shifted left by 8 bits: the low byte of a search's key is the entry's
    // index, so the smallest key is the nearest entry with the lowest index.
    struct Candidate {
        std::uint32_t least_key;
        std::uint8_t red;
        std::uint8_t green;
        std::uint8_t blue;
        std::uint8_t index;
    };
    struct Cube {
        std::uint32_t first = 0;
        std::uint32_t count = 0;  // 0 until the cube's list is made
    };

    void BuildCube(std::size_t cube_index, int red_low, int green_low, int blue_low);

    std::vector<RgbColour> palette_;
    std::vector<Cube> cubes_;
    std::vector<Candidate> candidates_;
};

inline std::uint8_t NearestColour::Find(int red, int green, int blue)
{
    const auto cube_index = static_cast<std::size_t>(
        ((red >> kCubeBits) * kCubesPerChannel + (green >> kCubeBits)) * kCubesPerChannel + (blue >> kCubeBits));
    if (cubes_[cube_index].count == 0) {
        const int low_mask = ~((1 << kCubeBits) - 1);
        BuildCube(cube_index, red & low_mask, green & low_mask, blue & low_mask);
    }
    const Cube& cube = cubes_[cube_index];
    std::uint32_t best_key = 0xFFFFFFFFU;
    const Candidate* candidate = candidates_.data() + cube.first;
    const Candidate* end = candidate + cube.count;
    for (; candidate != end && candidate->least_key <= best_key; ++candidate) {
        const int dr = red - candidate->red;
        const int dg = green - candidate->green;
        const int db = blue - candidate->blue;
        const auto key = static_cast<std::uint32_t>(dr * dr + dg * dg + db * db) << 8 | candidate->index;
        best_key = key < best_key ? key : best_key;
    }
    return static_cast<std::uint8_t>(best_key & 0xFFU);
}
