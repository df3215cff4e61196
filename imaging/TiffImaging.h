// TiffImaging: the decoder's TIFF loaded into a 32-bit Bitmap, and the four output writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// The only error this unit raises; it carries one of the unit's fixed messages.
class ImagingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Width x height 32-bit words in one run, bottom row first, each word blue, green, red, alpha
// (byte 0 to byte 3). A new Bitmap is white. Move-only; the holder owns the pixel memory.
class Bitmap {
public:
    // Raises ImagingError("Unable to create TBitmap buffer") when the size is not at least 1 x 1
    // or the pixel memory cannot be had.
    Bitmap(std::int32_t width, std::int32_t height);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::size_t PixelCount() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_); }

    // The whole pixel memory, which starts with the bottom row.
    std::uint32_t* Pixels() { return pixels_.get(); }
    const std::uint32_t* Pixels() const { return pixels_.get(); }

    // Row y counted from the top of the image (row 0 is the top row).
    const std::uint32_t* Row(std::int32_t y) const { return Pixels() + static_cast<std::size_t>(Height() - 1 - y) * static_cast<std::size_t>(Width()); }

private:
    struct FreePixels {
        void operator()(std::uint32_t* pixels) const noexcept;
    };
    std::int32_t width_;
    std::int32_t height_;
    std::unique_ptr<std::uint32_t[], FreePixels> pixels_;
};

// Replaces libtiff's error and warning handlers by silent ones. Called once at start-up.
void InstallSilentTiffHandlers();

// Loads the first image of a TIFF. Raises ImagingError with "Unable to open file '<path>'" or
// "Unable to create TBitmap buffer".
Bitmap LoadTiffBitmap(const std::string& path);

// Exchanges byte 0 and byte 2 of width x height words in place.
void SwapRedBlue(std::int32_t width, std::int32_t height, std::uint32_t* pixels);

// The writers never raise and never report: the output path holds either its old content or the
// complete new file. A JPEG quality of 0 or less means 90.
void SaveTiffAsJpeg(const std::string& tiff_path, const std::string& output_path, std::int32_t quality);
void SaveTiffAsBmp(const std::string& tiff_path, const std::string& output_path);
void SaveTiffAsPng(const std::string& tiff_path, const std::string& output_path);
void SaveTiffAsGif(const std::string& tiff_path, const std::string& output_path);
