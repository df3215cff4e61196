#include "TiffImaging.h"

#include "AtomicFile.h"
#include "BmpEncoder.h"
#include "GifEncoder.h"
#include "JpegEncoder.h"
#include "LargeMemory.h"
#include "PngEncoder.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const char* const kBitmapError = "Unable to create TBitmap buffer";

// libtiff's RGBA read steps from one raster row to the one above by twice the width in a signed
// 32-bit count, so a wider image would send it writing outside the raster.
constexpr std::uint32_t kWidestRgbaRead = std::numeric_limits<std::int32_t>::max() / 2;

constexpr int kDefaultJpegQuality = 90;

// The most pixel memory one Bitmap may take: the machine's physical memory. Asking for more
// would only end with the process killed for memory once the pages are touched.
std::size_t PixelMemoryLimit()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return std::numeric_limits<std::size_t>::max();
    }
    const auto count = static_cast<std::size_t>(pages);
    const auto size = static_cast<std::size_t>(page_size);
    if (count > std::numeric_limits<std::size_t>::max() / size) {
        return std::numeric_limits<std::size_t>::max();
    }
    return count * size;
}

// Width x height words of white, or null when the size is refused or the memory cannot be had.
std::uint32_t* AllocateWhitePixels(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1) {
        return nullptr;
    }
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count > PixelMemoryLimit() / sizeof(std::uint32_t)) {
        return nullptr;
    }
    const std::size_t bytes = count * sizeof(std::uint32_t);
    void* memory = AllocateLarge(bytes);
    if (memory != nullptr) {
        std::memset(memory, 0xFF, bytes);
    }
    return static_cast<std::uint32_t*>(memory);
}

} // namespace

void Bitmap::FreePixels::operator()(std::uint32_t* pixels) const noexcept
{
    std::free(pixels);
}

Bitmap::Bitmap(std::int32_t width, std::int32_t height)
    : width_(width), height_(height), pixels_(AllocateWhitePixels(width, height))
{
    if (!pixels_) {
        throw ImagingError(kBitmapError);
    }
}

namespace {

void DiscardTiffMessage(const char*, const char*, va_list) {}

struct CloseTiff {
    void operator()(TIFF* tiff) const noexcept { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

// The first image directory of the file, read through a descriptor of our own (never creating the
// file; O_NONBLOCK keeps a FIFO from holding the open forever) with libtiff's memory mapping off.
TiffHandle OpenTiff(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    TIFF* tiff = TIFFFdOpen(fd, path.c_str(), "rm");
    if (tiff == nullptr) {
        close(fd);  // libtiff closes the descriptor only through TIFFClose
    }
    return TiffHandle(tiff);
}

// The writers' common frame: load, encode into a file beside the output, and move it into place
// only when whole. Every failure is swallowed: callers judge by the output file alone, which holds
// either its old content or the complete new file.
template <typename Encode>
void SaveTiff(const std::string& tiff_path, const std::string& output_path, Encode encode) noexcept
{
    try {
        const Bitmap bitmap = LoadTiffBitmap(tiff_path);
        AtomicFile out(output_path);
        encode(bitmap, out);
        out.Commit();
    } catch (...) {
    }
}

} // namespace

void InstallSilentTiffHandlers()
{
    TIFFSetErrorHandler(DiscardTiffMessage);
    TIFFSetWarningHandler(DiscardTiffMessage);
}

Bitmap LoadTiffBitmap(const std::string& path)
{
    TiffHandle tiff = OpenTiff(path);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (tiff) {
        TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    }
    if (width == 0 || height == 0) {
        throw ImagingError("Unable to open file '" + path + "'");
    }
    if (width > kWidestRgbaRead || height > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        throw ImagingError(kBitmapError);
    }
    Bitmap bitmap(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    // The raster's first row is the image's bottom row, as in the Bitmap: libtiff writes straight
    // into it, going on past strips or tiles it cannot read.
    TIFFReadRGBAImage(tiff.get(), width, height, bitmap.Pixels(), 0);
    tiff.reset();
    SwapRedBlue(bitmap.Width(), bitmap.Height(), bitmap.Pixels());
    return bitmap;
}

void SwapRedBlue(std::int32_t width, std::int32_t height, std::uint32_t* pixels)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word = pixels[i];
        pixels[i] = (word & 0xFF00FF00u) | ((word & 0x00FF0000u) >> 16) | ((word & 0x000000FFu) << 16);
    }
}

void SaveTiffAsJpeg(const std::string& tiff_path, const std::string& output_path, std::int32_t quality)
{
    const int effective = quality > 0 ? quality : kDefaultJpegQuality;
    SaveTiff(tiff_path, output_path, [effective](const Bitmap& bitmap, AtomicFile& out) { EncodeJpeg(bitmap, effective, out); });
}

void SaveTiffAsBmp(const std::string& tiff_path, const std::string& output_path)
{
    SaveTiff(tiff_path, output_path, EncodeBmp);
}

void SaveTiffAsPng(const std::string& tiff_path, const std::string& output_path)
{
    SaveTiff(tiff_path, output_path, EncodePng);
}

void SaveTiffAsGif(const std::string& tiff_path, const std::string& output_path)
{
    SaveTiff(tiff_path, output_path, EncodeGif);
}
