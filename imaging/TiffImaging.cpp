#include "TiffImaging.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const char* const kBitmapError = "Unable to create TBitmap buffer";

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
    void* memory = std::malloc(bytes);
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
