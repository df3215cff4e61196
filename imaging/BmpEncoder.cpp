/*
 * Builds the 54-byte BMP header with little-endian fields at fixed offsets, then writes it
 * followed by the bitmap's pixels as they lie in memory.
 */
#include "BmpEncoder.h"

#include <limits>

namespace {

void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        // Low byte first, so 54 written as 4 bytes gives 36 00 00 00 in hex.
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

} // namespace

std::optional<std::array<std::uint8_t, kBmpHeaderSize>> BmpHeader(std::int32_t width, std::int32_t height)
{
    // Computed in 64 bits so that large sizes do not wrap: 100 by 50 gives 20000 bytes and a file
    // size of 20054.
    const std::uint64_t pixel_bytes = 4 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (width < 1 || height < 1 || pixel_bytes > std::numeric_limits<std::uint32_t>::max() - kBmpHeaderSize) {
        return std::nullopt;
    }
    std::array<std::uint8_t, kBmpHeaderSize> header{};  // reserved, resolutions and colour counts stay 0
    header[0] = 'B';
    header[1] = 'M';
    PutLittleEndian(&header[2], static_cast<std::uint32_t>(kBmpHeaderSize + pixel_bytes), 4);
    PutLittleEndian(&header[10], kBmpHeaderSize, 4);
    PutLittleEndian(&header[14], 40, 4);  // size of the info header
    PutLittleEndian(&header[18], static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(&header[22], static_cast<std::uint32_t>(height), 4);  // positive: bottom row first
    PutLittleEndian(&header[26], 1, 2);   // planes
    PutLittleEndian(&header[28], 32, 2);  // bits per pixel
    // The compression field at offset 30 is left at 0, which BMP reads as uncompressed.
    PutLittleEndian(&header[34], static_cast<std::uint32_t>(pixel_bytes), 4);
    return header;
}

void EncodeBmp(const Bitmap& bitmap, AtomicFile& out)
{
    const auto header = BmpHeader(bitmap.Width(), bitmap.Height());
    if (!header) {
        throw ImagingError("Image too large for BMP");
    }
    out.Write(header->data(), header->size());
    // Rows of 4-byte pixels are always a multiple of 4 bytes long, so no row padding is needed.
    out.Write(bitmap.Pixels(), bitmap.PixelCount() * sizeof(std::uint32_t));
}
