/*
 * Checks that NearestColour::Find returns the same palette index as a plain scan by squared RGB
 * distance, where the lowest index wins a tie. PaletteCases builds fixed palettes from seeded
 * generators: one entry, two opposite corners, 256 random entries, entries crowded in a small
 * region, entries each repeated, and pairs set to tie across search-cube faces. Each palette is
 * queried with 100000 random colours and then with every colour whose channels all lie on a cube
 * face, counting every mismatch but reporting only the first three.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "NearestColour.h"
#include "OctreeQuantizer.h"

namespace {

// The plain answer: a scan of the whole palette, the lowest index winning a tie.
std::uint8_t ScanPalette(const std::vector<RgbColour>& palette, int red, int green, int blue)
{
    int best = 0;
    // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so the first entry
    // always replaces it.
    int best_distance = 1 << 30;
    for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
        const RgbColour& p = palette[static_cast<std::size_t>(i)];
        const int distance = (red - p.red) * (red - p.red) + (green - p.green) * (green - p.green) +
                             (blue - p.blue) * (blue - p.blue);
        // The strict comparison keeps the earlier index when two entries are equally near.
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

RgbColour RandomColour(std::mt19937& random, int low, int high)
{
    // Both bounds are inclusive, so RandomColour(random, 120, 140) gives channels from 120 to 140.
    std::uniform_int_distribution<int> channel(low, high);
    return RgbColour{static_cast<std::uint8_t>(channel(random)), static_cast<std::uint8_t>(channel(random)),
                     static_cast<std::uint8_t>(channel(random))};
}

struct PaletteCase {
    std::string name;
    std::vector<RgbColour> palette;
};

std::vector<PaletteCase> PaletteCases()
{
    // A fixed seed gives the same palettes, and so the same test names and cases, on every run.
    std::mt19937 random(7);
    std::vector<PaletteCase> cases;
    cases.push_back({"one_entry", {{90, 200, 10}}});
    cases.push_back({"two_corners", {{0, 0, 0}, {255, 255, 255}}});
    PaletteCase full{"full_random", {}};
    for (int i = 0; i < 256; ++i) {
        full.palette.push_back(RandomColour(random, 0, 255));
    }
    cases.push_back(full);
    // Entries crowded into one small region: far colours must still find the right one.
    PaletteCase crowded{"crowded", {}};
    for (int i = 0; i < 200; ++i) {
        crowded.palette.push_back(RandomColour(random, 120, 140));
    }
    cases.push_back(crowded);
    PaletteCase repeats{"repeated_entries", {}};
    for (int i = 0; i < 128; ++i) {
        repeats.palette.push_back(RandomColour(random, 0, 255));
        // Each colour appears twice in a row, so the scan always answers the first of the pair and
        // Find must do the same.
        repeats.palette.push_back(repeats.palette.back());
    }
    cases.push_back(repeats);
    // Pairs 2 either side of a search cube's face, equally near to a colour on the face; the
    // entry outside the cube comes first and must win the tie.
    PaletteCase ties{"ties_across_cube_faces", {}};
    for (const int face : {31, 96, 159, 224}) {
        // Faces ending in 15 are a cube's upper side, others its lower side: for 31 the outside
        // value is 33 and the inside 29, for 96 they are 94 and 98.
        const int outside = face % 16 == 15 ? face + 2 : face - 2;
        const int inside = face % 16 == 15 ? face - 2 : face + 2;
        for (const auto& [u, v] : {std::pair{47, 80}, std::pair{160, 15}}) {
            for (int axis = 0; axis < 3; ++axis) {
                for (const int value : {outside, inside}) {
                    int channels[3] = {};
                    // The paired value moves through each of the three channels in turn, the other
                    // two taking u and v.
                    channels[axis] = value;
                    channels[(axis + 1) % 3] = u;
                    channels[(axis + 2) % 3] = v;
                    ties.palette.push_back({static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                                            static_cast<std::uint8_t>(channels[2])});
                }
            }
        }
    }
    cases.push_back(ties);
    return cases;
}

class NearestColourTest : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(NearestColourTest, AgreesWithAScanOfThePalette)
{
    const std::vector<RgbColour>& palette = GetParam().palette;
    NearestColour nearest(palette);
    std::mt19937 random(11);
    // Random colours, then every colour whose channels all lie on a face of a search cube.
    std::vector<RgbColour> queries;
    // A fixed seed makes the random colours the same on every run.
    for (int i = 0; i < 100000; ++i) {
        queries.push_back(RandomColour(random, 0, 255));
    }
    std::vector<std::uint8_t> faces;
    // Each 16-wide span gives its low and high value, 32 values in all, so 32768 face colours
    // follow the random ones.
    for (int low = 0; low < 256; low += 16) {
        faces.push_back(static_cast<std::uint8_t>(low));
        faces.push_back(static_cast<std::uint8_t>(low + 15));
    }
    for (const std::uint8_t r : faces) {
        for (const std::uint8_t g : faces) {
            for (const std::uint8_t b : faces) {
                queries.push_back({r, g, b});
            }
        }
    }
    int wrong = 0;
    for (const RgbColour& q : queries) {
        const int found = nearest.Find(q.red, q.green, q.blue);
        const int expected = ScanPalette(palette, q.red, q.green, q.blue);
        if (found != expected && ++wrong <= 3) {
            ADD_FAILURE() << "colour " << int{q.red} << "," << int{q.green} << "," << int{q.blue} << ": entry " << found
                          << ", expected " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Palettes, NearestColourTest, ::testing::ValuesIn(PaletteCases()),
                         [](const ::testing::TestParamInfo<PaletteCase>& info) { return info.param.name; });

} // namespace
