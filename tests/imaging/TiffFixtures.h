// Small TIFFs for the imaging tests: written through libtiff, or laid out byte by byte where a
// header must claim what libtiff would refuse to write.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A pixel as red, green, blue and alpha.
struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    bool operator==(const Rgba&) const = default;
};

// The colour of pixel x, y counted from the top left.
using PixelAt = std::function<Rgba(int x, int y)>;

inline PixelAt Flat(Rgba colour)
{
    return [colour](int, int) { return colour; };
}

// Colours that vary from pixel to pixel without a pattern deflate or JPEG could shorten much.
inline PixelAt Noise()
{
    return [](int x, int y) {
        auto hash = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 2246822519u;
        hash ^= hash >> 15;
        hash *= 2654435761u;
        hash ^= hash >> 13;
        return Rgba{static_cast<std::uint8_t>(hash), static_cast<std::uint8_t>(hash >> 8), static_cast<std::uint8_t>(hash >> 16), 255};
    };
}

// Smooth colours, as in a photograph, so that JPEG keeps them close.
inline PixelAt Gradient()
{
    return [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5), static_cast<std::uint8_t>((x + y) * 2), 255};
    };
}

struct TiffImage {
    int width = 1;
    int height = 1;
    PixelAt pixel = Flat({});
    bool with_alpha = false;  // a fourth, associated alpha sample
    int rows_per_strip = 0;   // 0: libtiff's choice
};

// Writes the images, in order, as the directories of one 8-bit RGB(A) TIFF file.
inline void WriteTiff(const std::string& path, const std::vector<TiffImage>& images)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    for (const TiffImage& image : images) {
        const int samples = image.with_alpha ? 4 : 3;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        if (image.with_alpha) {
            const std::uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        const auto rows_per_strip = image.rows_per_strip > 0 ? static_cast<std::uint32_t>(image.rows_per_strip) : TIFFDefaultStripSize(tiff, 0);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width * samples));
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const Rgba p = image.pixel(x, y);
                const std::uint8_t bytes[] = {p.red, p.green, p.blue, p.alpha};
                std::copy(bytes, bytes + samples, row.begin() + x * samples);
            }
            TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

inline void WriteTiff(const std::string& path, const TiffImage& image)
{
    WriteTiff(path, std::vector<TiffImage>{image});
}

// A little-endian TIFF of one uncompressed 8-bit RGB image laid out byte by byte: header, the image
// directory, then strip_count strips of rows_per_strip rows, every byte strip_fill. The directory
// claims whatever size it is given: with_data false leaves the strips out, so that a header may
// promise a huge image in a few bytes. The file may be cut short after cut_after bytes.
struct CraftedTiff {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t rows_per_strip = 1;
    std::uint32_t strip_count = 1;
    bool with_data = true;
    std::uint8_t strip_fill = 0;
    std::size_t cut_after = SIZE_MAX;
};

inline void WriteCraftedTiff(const std::string& path, const CraftedTiff& crafted)
{
    std::vector<std::uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto put16 = [&](std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    constexpr std::uint16_t kShort = 3;
    constexpr std::uint16_t kLong = 4;
    const std::uint32_t entries = 9;
    const std::uint32_t directory_end = 8 + 2 + entries * 12 + 4;
    const std::uint64_t claimed = std::uint64_t{crafted.width} * 3 * crafted.rows_per_strip;
    const auto strip_bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(claimed, UINT32_MAX));
    const std::uint32_t offsets_at = directory_end;
    const std::uint32_t counts_at = offsets_at + 4 * crafted.strip_count;
    const std::uint32_t data_at = counts_at + 4 * crafted.strip_count;
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    put16(entries);
    entry(TIFFTAG_IMAGEWIDTH, kLong, 1, crafted.width);
    entry(TIFFTAG_IMAGELENGTH, kLong, 1, crafted.height);
    entry(TIFFTAG_BITSPERSAMPLE, kShort, 1, 8);
    entry(TIFFTAG_COMPRESSION, kShort, 1, COMPRESSION_NONE);
    entry(TIFFTAG_PHOTOMETRIC, kShort, 1, PHOTOMETRIC_RGB);
    entry(TIFFTAG_STRIPOFFSETS, kLong, crafted.strip_count, crafted.strip_count == 1 ? data_at : offsets_at);
    entry(TIFFTAG_SAMPLESPERPIXEL, kShort, 1, 3);
    entry(TIFFTAG_ROWSPERSTRIP, kLong, 1, crafted.rows_per_strip);
    entry(TIFFTAG_STRIPBYTECOUNTS, kLong, crafted.strip_count, crafted.strip_count == 1 ? strip_bytes : counts_at);
    put32(0);  // no next directory
    for (std::uint32_t i = 0; i < crafted.strip_count; ++i) {
        put32(data_at + i * strip_bytes);
    }
    for (std::uint32_t i = 0; i < crafted.strip_count; ++i) {
        put32(strip_bytes);
    }
    if (crafted.with_data) {
        bytes.resize(bytes.size() + static_cast<std::size_t>(strip_bytes) * crafted.strip_count, crafted.strip_fill);
    }
    if (crafted.cut_after < bytes.size()) {
        bytes.resize(crafted.cut_after);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
