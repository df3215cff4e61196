#include "GifEncoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FloydSteinbergDither.h"
#include "GifLzw.h"
#include "OctreeQuantizer.h"

namespace {

const char* const kTooLargeError = "Image too large for GIF";
constexpr std::int32_t kLargestSide = 65535;
constexpr std::size_t kTableEntries = 256;

void PutWord(std::vector<std::uint8_t>& bytes, std::int32_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Everything before the image data: header, logical screen without a global colour table, the
// image descriptor with its local colour table of 256 entries, and the LZW minimum code size.
std::vector<std::uint8_t> FileHead(std::int32_t width, std::int32_t height, const std::vector<RgbColour>& palette)
{
    std::vector<std::uint8_t> bytes = {'G', 'I', 'F', '8', '7', 'a'};
    PutWord(bytes, width);
    PutWord(bytes, height);
    bytes.push_back(0x70);  // no global colour table; 8 bits per primary colour in the source
    bytes.push_back(0);     // background colour index
    bytes.push_back(0);     // no pixel aspect ratio given
    bytes.push_back(0x2C);  // image separator
    PutWord(bytes, 0);
    PutWord(bytes, 0);
    PutWord(bytes, width);
    PutWord(bytes, height);
    bytes.push_back(0x87);  // local colour table of 2^(7+1) entries, not interlaced, not sorted
    for (std::size_t i = 0; i < kTableEntries; ++i) {
        const RgbColour colour = i < palette.size() ? palette[i] : RgbColour{0, 0, 0};
        bytes.insert(bytes.end(), {colour.red, colour.green, colour.blue});
    }
    bytes.push_back(8);  // LZW minimum code size
    return bytes;
}

} // namespace

void EncodeGif(const Bitmap& bitmap, AtomicFile& out)
{
    if (bitmap.Width() > kLargestSide || bitmap.Height() > kLargestSide) {
        throw ImagingError(kTooLargeError);
    }
    const std::vector<RgbColour> palette = OctreePalette(bitmap);
    const std::vector<std::uint8_t> head = FileHead(bitmap.Width(), bitmap.Height(), palette);
    out.Write(head.data(), head.size());

    FloydSteinbergDither dither(bitmap, palette);
    GifLzwEncoder lzw([&out](const std::uint8_t* data, std::size_t size) { out.Write(data, size); });
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        lzw.Put(dither.NextRow(), static_cast<std::size_t>(bitmap.Width()));
    }
    lzw.Finish();
    const std::uint8_t trailer = 0x3B;
    out.Write(&trailer, 1);
}
