#include <gif_lib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "GifEncoder.h"
#include "OctreeQuantizer.h"
#include "TiffImaging.h"
#include "fakes/ScratchFolder.h"

static void PrintTo(const RgbColour& colour, std::ostream* out)
{
    *out << "(" << int{colour.red} << ", " << int{colour.green} << ", " << int{colour.blue} << ")";
}

namespace {

const RgbColour kBlack{0, 0, 0};

// Colour of the pixel x, y counted from the top left.
using ColourAt = std::function<RgbColour(int x, int y)>;

// Every pixel gets an alpha byte of its own, which the GIF must ignore.
Bitmap MakeBitmap(int width, int height, const ColourAt& colour_at)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = bitmap.Pixels() + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const RgbColour c = colour_at(x, y);
            const auto alpha = static_cast<std::uint32_t>((x * 37 + y * 11) & 0xFF);
            row[x] = alpha << 24 | std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
        }
    }
    return bitmap;
}

struct DecodedGif {
    std::vector<std::uint8_t> bytes;
    bool global_table = false;
    int image_count = 0;
    int extension_blocks = 0;
    int width = 0;
    int height = 0;
    std::vector<RgbColour> table;
    std::vector<std::uint8_t> indices;

    RgbColour ColourAt(int x, int y) const { return table.at(indices.at(static_cast<std::size_t>(y * width + x))); }
};

// Reads a GIF back with giflib.
DecodedGif Decode(const std::string& path)
{
    DecodedGif decoded;
    const std::string bytes = ReadWholeFile(path);
    decoded.bytes.assign(bytes.begin(), bytes.end());

    int error = 0;
    const auto close = [](GifFileType* gif) { DGifCloseFile(gif, nullptr); };
    const std::unique_ptr<GifFileType, decltype(close)> gif(DGifOpenFileName(path.c_str(), &error), close);
    if (!gif || DGifSlurp(gif.get()) != GIF_OK) {
        throw std::runtime_error("giflib cannot read " + path);
    }
    decoded.global_table = gif->SColorMap != nullptr;
    decoded.image_count = gif->ImageCount;
    decoded.extension_blocks = gif->ExtensionBlockCount;
    if (gif->ImageCount < 1) {
        return decoded;
    }
    const SavedImage& image = gif->SavedImages[0];
    decoded.extension_blocks += image.ExtensionBlockCount;
    decoded.width = image.ImageDesc.Width;
    decoded.height = image.ImageDesc.Height;
    if (image.ImageDesc.ColorMap != nullptr) {
        for (int i = 0; i < image.ImageDesc.ColorMap->ColorCount; ++i) {
            const GifColorType& c = image.ImageDesc.ColorMap->Colors[i];
            decoded.table.push_back(RgbColour{c.Red, c.Green, c.Blue});
        }
    }
    decoded.indices.assign(image.RasterBits, image.RasterBits + decoded.width * decoded.height);
    return decoded;
}

// Follows the image data as a decoder counts its codes, without rebuilding pixels (giflib does
// that, but stops once it has every pixel): the sub-blocks must end with the terminator and then
// the trailer, and the codes with an end code, read at the width the decoder then expects, in the
// last byte. Returns what is wrong, or nothing.
std::string CodeStreamFault(const std::vector<std::uint8_t>& bytes)
{
    std::size_t at = 13 + 10 + 768 + 1;
    std::vector<std::uint8_t> data;
    for (std::size_t size = 0; at < bytes.size() && (size = bytes[at++]) != 0; at += size) {
        if (at + size > bytes.size()) {
            return "a sub-block runs past the end of the file";
        }
        data.insert(data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    if (at + 1 != bytes.size() || bytes[at] != 0x3B) {
        return "the block terminator is not followed by the trailer alone";
    }
    const std::size_t bits = data.size() * 8;
    std::size_t bit = 0;
    int width = 9;
    std::uint32_t next = 258;
    bool first = true;
    while (bit + static_cast<std::size_t>(width) <= bits) {
        std::uint32_t code = 0;
        for (int i = 0; i < width; ++i, ++bit) {
            code |= static_cast<std::uint32_t>((data[bit / 8] >> (bit % 8)) & 1U) << i;
        }
        if (code == 256) {
            width = 9;
            next = 258;
            first = true;
            continue;
        }
        if (code == 257) {
            return bits - bit < 8 ? "" : "bytes follow the end code";
        }
        if (first ? code > 255 : code > next) {
            return "code " + std::to_string(code) + " is not yet defined";
        }
        if (!first && next < 4096) {
            ++next;
        }
        first = false;
        if (next == (1U << width) && width < 12) {
            ++width;
        }
    }
    return "no end code";
}

class GifEncoderTest : public ::testing::Test {
protected:
    std::string OutputPath() const { return folder_.File("out.gif"); }

    DecodedGif EncodeAndDecode(const Bitmap& bitmap) const
    {
        AtomicFile out(OutputPath());
        EncodeGif(bitmap, out);
        out.Commit();
        return Decode(OutputPath());
    }

    ScratchFolder folder_;
};

TEST_F(GifEncoderTest, FlatColourHasOnePaletteEntryInAFixedLayout)
{
    const RgbColour colour{200, 100, 50};
    const DecodedGif gif = EncodeAndDecode(MakeBitmap(5, 3, [&](int, int) { return colour; }));

    const std::vector<std::uint8_t>& bytes = gif.bytes;
    ASSERT_GT(bytes.size(), 13U + 10U + 768U + 1U);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    // Logical screen 5 x 3, no global colour table, background 0, no aspect ratio.
    EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin() + 6, bytes.begin() + 10), ::testing::ElementsAre(5, 0, 3, 0));
    EXPECT_EQ(bytes[10] & 0x80, 0);
    EXPECT_EQ(bytes[11], 0);
    EXPECT_EQ(bytes[12], 0);
    // The image at 0,0, full size, with a local table of 2^(7+1) entries, not interlaced.
    EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin() + 13, bytes.begin() + 23),
                ::testing::ElementsAre(0x2C, 0, 0, 0, 0, 5, 0, 3, 0, 0x87));
    EXPECT_EQ(bytes[13 + 10 + 768], 8) << "LZW minimum code size";
    EXPECT_EQ(bytes.back(), 0x3B);

    EXPECT_FALSE(gif.global_table);
    EXPECT_EQ(gif.image_count, 1);
    EXPECT_EQ(gif.extension_blocks, 0);
    ASSERT_EQ(gif.table.size(), 256U);
    EXPECT_EQ(gif.table[0], colour);
    EXPECT_THAT(std::vector<RgbColour>(gif.table.begin() + 1, gif.table.end()), ::testing::Each(kBlack));
    EXPECT_THAT(gif.indices, ::testing::Each(0));
}

// Images of at most 256 colours, far enough apart to fall in separate leaves of the tree, come
// back exactly, whatever their size and however the LZW code table fills.
struct ExactCase {
    const char* name;
    int width;
    int height;
    int colours;
    bool scattered;  // colours in a pseudo-random order, else in diagonal bands
};

RgbColour DistinctColour(int i)
{
    return RgbColour{static_cast<std::uint8_t>(16 * (i % 16) + 8), static_cast<std::uint8_t>(16 * (i / 16) + 8),
                     static_cast<std::uint8_t>((i * 53) & 0xFF)};
}

class GifExactColoursTest : public GifEncoderTest, public ::testing::WithParamInterface<ExactCase> {};

TEST_P(GifExactColoursTest, ReproducesEveryPixel)
{
    const ExactCase& c = GetParam();
    const ColourAt source = [&c](int x, int y) {
        const auto mixed = static_cast<std::uint32_t>(x * 7919 + y * 104729) * 2654435761U;
        return DistinctColour(c.scattered ? static_cast<int>((mixed >> 16) % static_cast<std::uint32_t>(c.colours))
                                          : (x / 3 + y) % c.colours);
    };
    const DecodedGif gif = EncodeAndDecode(MakeBitmap(c.width, c.height, source));

    ASSERT_EQ(gif.width, c.width);
    ASSERT_EQ(gif.height, c.height);
    ASSERT_EQ(gif.table.size(), 256U);
    EXPECT_EQ(CodeStreamFault(gif.bytes), "");
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            if (gif.ColourAt(x, y) != source(x, y) && ++wrong <= 3) {
                ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Images, GifExactColoursTest,
                         ::testing::ValuesIn(std::vector<ExactCase>{
                             {"one_pixel", 1, 1, 1, false},
                             {"odd_width_three_colours", 7, 5, 3, true},
                             // 255 codes of 1 to 255 pixels: the last one takes the table to
                             // 512 entries, so the end code is one bit wider.
                             {"one_colour_end_code_widens", 255, 128, 1, false},
                             {"two_colours_wide_rows", 1031, 9, 2, false},
                             {"full_table_scattered", 320, 200, 256, true},
                             {"full_table_in_bands", 301, 211, 256, false},
                         }),
                         [](const ::testing::TestParamInfo<ExactCase>& info) { return info.param.name; });

// The top half holds 128 patches of far-apart colours, which keep palette entries of their own;
// the bottom half a smooth gradient of 512 deepest leaves, which must share the remaining 128
// entries. Mapping each pixel to its nearest entry would shift the mean colour of every small
// block of the gradient by 1.5 or more; the diffused error keeps it within 1 of the source's.
TEST_F(GifEncoderTest, DitheringKeepsTheMeanColourOfAGradient)
{
    const int width = 512;
    const int height = 256;
    const int block = 8;
    const ColourAt source = [](int x, int y) {
        if (y < height / 2) {
            return DistinctColour((y / 16) * 16 + x / 32);
        }
        return RgbColour{static_cast<std::uint8_t>(64 + x / 4), static_cast<std::uint8_t>(64 + (y - height / 2) / 2),
                         128};
    };
    const DecodedGif gif = EncodeAndDecode(MakeBitmap(width, height, source));
    ASSERT_EQ(gif.width, width);

    // Blocks of the gradient away from its edges, where the error has nowhere to go or has only
    // begun to build up.
    double worst = 0;
    for (int by = height / 2 + 2 * block; by < height - block; by += block) {
        for (int bx = block; bx < width - block; bx += block) {
            double difference[3] = {0, 0, 0};
            for (int y = by; y < by + block; ++y) {
                for (int x = bx; x < bx + block; ++x) {
                    const RgbColour in = source(x, y);
                    const RgbColour out = gif.ColourAt(x, y);
                    difference[0] += out.red - in.red;
                    difference[1] += out.green - in.green;
                    difference[2] += out.blue - in.blue;
                }
            }
            for (const double d : difference) {
                worst = std::max(worst, std::abs(d) / (block * block));
            }
        }
    }
    EXPECT_LT(worst, 1.0) << "largest difference of a block's mean channel value";
}

// Rows alternate direction, the first left to right. In each marked pair an X pixel lies on the
// side that its row reaches first; X shares a leaf with the far more frequent Z, whose mean (8,
// rounded down from 8.53) sits 3 below X on each channel, and passes 7/16 of that error to its
// neighbour A = (3,3,3), which then matches B = (4,4,4). Had the row run the other way, A would
// have been reached first and kept its own colour.
TEST_F(GifEncoderTest, RowsAlternateDirectionStartingLeftToRight)
{
    const RgbColour a{3, 3, 3};
    const RgbColour b{4, 4, 4};
    const RgbColour z{8, 8, 8};
    const RgbColour x{11, 11, 11};
    const std::vector<std::vector<RgbColour>> rows = {
        {x, a, z, z, z, z, b},
        {z, z, z, z, z, a, x},
        {x, a, z, z, z, z, z},
    };
    const DecodedGif gif = EncodeAndDecode(
        MakeBitmap(7, 3, [&rows](int column, int row) { return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]; }));

    const std::vector<std::vector<RgbColour>> expected = {
        {z, b, z, z, z, z, b},
        {z, z, z, z, z, b, z},
        {z, b, z, z, z, z, z},
    };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 7; ++column) {
            EXPECT_EQ(gif.ColourAt(column, row), expected[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)])
                << "pixel " << column << "," << row;
        }
    }
}

// A GIF records sides up to 65535 pixels; a larger image is refused before anything is written.
struct SideCase {
    int width;
    int height;
    bool fits;
};

class GifSideLimitTest : public GifEncoderTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(GifSideLimitTest, WritesOrRefuses)
{
    const SideCase& c = GetParam();
    const Bitmap bitmap = MakeBitmap(c.width, c.height, [](int, int) { return RgbColour{1, 2, 3}; });
    if (c.fits) {
        const DecodedGif gif = EncodeAndDecode(bitmap);
        EXPECT_EQ(gif.width, c.width);
        EXPECT_EQ(gif.height, c.height);
        return;
    }
    {
        AtomicFile out(OutputPath());
        EXPECT_THROW(EncodeGif(bitmap, out), ImagingError);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path()));
}

INSTANTIATE_TEST_SUITE_P(Sides, GifSideLimitTest,
                         ::testing::Values(SideCase{65535, 1, true}, SideCase{1, 65535, true},
                                           SideCase{65536, 1, false}, SideCase{1, 65536, false}));

} // namespace
