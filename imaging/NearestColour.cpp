#include "NearestColour.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kCubeSide = 16;

std::uint32_t Square(int value)
{
    return static_cast<std::uint32_t>(value * value);
}

// The least and the greatest distance, on one channel, from a value to the values of a cube.
int LeastGap(int value, int low)
{
    return value < low ? low - value : std::max(0, value - (low + kCubeSide - 1));
}

int GreatestGap(int value, int low)
{
    return std::max(std::abs(value - low), std::abs(value - (low + kCubeSide - 1)));
}

} // namespace

NearestColour::NearestColour(const std::vector<RgbColour>& palette)
    : palette_(palette), cubes_(static_cast<std::size_t>(kCubesPerChannel * kCubesPerChannel * kCubesPerChannel))
{
    static_assert(kCubeSide == 1 << kCubeBits);
}

// Keeps the entries whose least distance to the cube does not exceed the smallest greatest
// distance of any entry: every other entry is farther than that one from every colour inside.
void NearestColour::BuildCube(std::size_t cube_index, int red_low, int green_low, int blue_low)
{
    std::vector<Candidate> all;
    all.reserve(palette_.size());
    std::uint32_t bound = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const RgbColour& entry = palette_[i];
        const std::uint32_t least = Square(LeastGap(entry.red, red_low)) + Square(LeastGap(entry.green, green_low)) +
                                    Square(LeastGap(entry.blue, blue_low));
        const std::uint32_t greatest = Square(GreatestGap(entry.red, red_low)) +
                                       Square(GreatestGap(entry.green, green_low)) +
                                       Square(GreatestGap(entry.blue, blue_low));
        bound = std::min(bound, greatest);
        all.push_back(Candidate{least << 8, entry.red, entry.green, entry.blue, static_cast<std::uint8_t>(i)});
    }
    std::erase_if(all, [bound](const Candidate& c) { return c.least_key > bound << 8; });
    std::stable_sort(all.begin(), all.end(),
                     [](const Candidate& a, const Candidate& b) { return a.least_key < b.least_key; });
    Cube& cube = cubes_[cube_index];
    cube.first = static_cast<std::uint32_t>(candidates_.size());
    cube.count = static_cast<std::uint32_t>(all.size());
    candidates_.insert(candidates_.end(), all.begin(), all.end());
}
