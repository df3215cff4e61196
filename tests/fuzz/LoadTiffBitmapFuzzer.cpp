// libFuzzer target: LoadTiffBitmap on any bytes. It must return a Bitmap or raise ImagingError,
// never crash, leak or touch memory it does not own. scripts/fuzz.sh builds and runs it.
#include "TiffImaging.h"

#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Larger images only fill more white memory; the fuzzer's memory limit would call them a crash.
constexpr std::uint64_t kMostPixels = std::uint64_t{1} << 22;

// One in-memory file, reopened by path as the loader opens any file.
const std::string& InputPath()
{
    static const std::string path = "/proc/self/fd/" + std::to_string(memfd_create("tiff", MFD_CLOEXEC));
    return path;
}

bool Replace(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = std::stoi(path.substr(path.rfind('/') + 1));
    return ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size);
}

bool TooLargeToBother(const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "rm");
    if (tiff == nullptr) {
        return false;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tiff);
    return std::uint64_t{width} * height > kMostPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool silent = (InstallSilentTiffHandlers(), true);
    (void)silent;
    const std::string& path = InputPath();
    if (!Replace(path, data, size) || TooLargeToBother(path)) {
        return 0;
    }
    try {
        const Bitmap bitmap = LoadTiffBitmap(path);
    } catch (const ImagingError&) {
    }
    return 0;
}
