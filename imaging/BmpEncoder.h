// BMP output: the 54-byte header, then the Bitmap's pixel memory unchanged.
#pragma once

#include "AtomicFile.h"
#include "TiffImaging.h"

#include <array>
#include <cstdint>
#include <optional>

constexpr std::size_t kBmpHeaderSize = 54;

// The file and info headers for a 32-bit, bottom-up, uncompressed image, all numbers little-endian;
// nothing when the file would be too large for the header's 32-bit sizes.
std::optional<std::array<std::uint8_t, kBmpHeaderSize>> BmpHeader(std::int32_t width, std::int32_t height);

// Writes the whole BMP file. Raises ImagingError for an image too large for the format, or
// std::system_error from the file.
void EncodeBmp(const Bitmap& bitmap, AtomicFile& out);
