#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "OctreeQuantizer.h"
#include "TiffImaging.h"

static void PrintTo(const RgbColour& colour, std::ostream* out)
{
    *out << "(" << int{colour.red} << ", " << int{colour.green} << ", " << int{colour.blue} << ")";
}

namespace {

// One row holding each colour the given number of times.
Bitmap RowOf(const std::vector<std::pair<RgbColour, int>>& colours)
{
    int width = 0;
    for (const auto& [colour, count] : colours) {
        width += count;
    }
    Bitmap bitmap(width, 1);
    std::uint32_t* pixel = bitmap.Pixels();
    for (const auto& [colour, count] : colours) {
        for (int i = 0; i < count; ++i) {
            *pixel++ = 0xFF000000U | std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
        }
    }
    return bitmap;
}

// 253 colours that differ in the top four bits of red or green, 3 pixels each.
std::vector<std::pair<RgbColour, int>> FarApartColours()
{
    std::vector<std::pair<RgbColour, int>> colours;
    for (int i = 1; i < 254; ++i) {
        colours.push_back({RgbColour{static_cast<std::uint8_t>(16 * (i % 16) + 8),
                                     static_cast<std::uint8_t>(16 * (i / 16) + 8), 200},
                           3});
    }
    return colours;
}

// Colours that share a leaf of the deepest level become one entry, their mean rounded down.
TEST(OctreePaletteTest, ColoursOfOneLeafGiveTheirMeanRoundedDown)
{
    const std::vector<RgbColour> palette = OctreePalette(RowOf({{{0, 0, 0}, 1}, {{3, 2, 3}, 1}, {{200, 9, 70}, 4}}));
    EXPECT_THAT(palette, ::testing::UnorderedElementsAre(RgbColour{1, 1, 1}, RgbColour{200, 9, 70}));
}

// One leaf too many: of two pairs of neighbouring leaves, the pair whose merge costs less colour
// error is merged, though the other pair holds fewer pixels; every other colour stays exact.
TEST(OctreePaletteTest, OverfullTreeMergesWhereTheErrorIsLeast)
{
    std::vector<std::pair<RgbColour, int>> colours = FarApartColours();
    colours.push_back({{96, 8, 8}, 2});  // 4 apart
    colours.push_back({{100, 8, 8}, 2});
    colours.push_back({{0, 0, 0}, 1});  // 7 apart on each channel
    colours.push_back({{7, 7, 7}, 1});
    const std::vector<RgbColour> palette = OctreePalette(RowOf(colours));

    EXPECT_EQ(palette.size(), 256U);
    EXPECT_THAT(palette, ::testing::Contains(RgbColour{98, 8, 8}));
    EXPECT_THAT(palette, ::testing::Contains(RgbColour{0, 0, 0}));
    EXPECT_THAT(palette, ::testing::Contains(RgbColour{7, 7, 7}));
    for (const auto& [colour, count] : FarApartColours()) {
        EXPECT_THAT(palette, ::testing::Contains(colour));
    }
}

// An image holding every leaf of the deepest level: the reduction stops as soon as 256 leaves or
// fewer are left, and one merge removes at most 7.
TEST(OctreePaletteTest, EveryLeafOfTheTreeReducesToAtMost256)
{
    Bitmap bitmap(512, 512);
    for (std::uint32_t i = 0; i < bitmap.PixelCount(); ++i) {
        const std::uint32_t red = (i >> 12) << 2;
        const std::uint32_t green = ((i >> 6) & 63U) << 2;
        const std::uint32_t blue = (i & 63U) << 2;
        bitmap.Pixels()[i] = 0xFF000000U | red << 16 | green << 8 | blue;
    }
    const std::vector<RgbColour> palette = OctreePalette(bitmap);
    EXPECT_LE(palette.size(), 256U);
    EXPECT_GE(palette.size(), 249U);
}

} // namespace
