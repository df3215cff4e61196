#include "JpegEncoder.h"

#include "LargeMemory.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

// libjpeg reports an error by calling error_exit, which must not return. Ours jumps back to the
// setjmp in CompressJpeg, so every function that a jump may cross (CompressJpeg itself, libjpeg's
// frames and the destination callbacks below) holds no object with a destructor.

namespace {

constexpr int kRowsPerCall = 16;
constexpr std::size_t kSmallestBuffer = 1 << 16;

struct FreeMemory {
    void operator()(unsigned char* data) const noexcept { std::free(data); }
};

struct JumpingErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// The compressed stream in one growing block of malloc memory, which the caller frees.
struct MemoryDestination {
    jpeg_destination_mgr manager;
    unsigned char* data;
    std::size_t capacity;
    std::size_t size;
};

[[noreturn]] void JumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->back, 1);
}

void DiscardMessage(j_common_ptr) {}

MemoryDestination& DestinationOf(j_compress_ptr info)
{
    return *reinterpret_cast<MemoryDestination*>(info->dest);
}

void StartDestination(j_compress_ptr info)
{
    MemoryDestination& destination = DestinationOf(info);
    destination.data = static_cast<unsigned char*>(AllocateLarge(destination.capacity));
    if (destination.data == nullptr) {
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    }
    destination.manager.next_output_byte = destination.data;
    destination.manager.free_in_buffer = destination.capacity;
}

boolean GrowDestination(j_compress_ptr info)
{
    MemoryDestination& destination = DestinationOf(info);
    const std::size_t used = destination.capacity;
    auto* grown = static_cast<unsigned char*>(std::realloc(destination.data, 2 * used));
    if (grown == nullptr) {
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    }
    destination.data = grown;
    destination.capacity = 2 * used;
    destination.manager.next_output_byte = grown + used;
    destination.manager.free_in_buffer = destination.capacity - used;
    return TRUE;
}

void EndDestination(j_compress_ptr info)
{
    MemoryDestination& destination = DestinationOf(info);
    destination.size = destination.capacity - destination.manager.free_in_buffer;
}

// Compresses the Bitmap into the destination; false on any libjpeg error. The rows go in top row
// first, straight from the Bitmap: libjpeg reads each word's blue, green and red bytes and skips
// the alpha byte.
bool CompressJpeg(const Bitmap& bitmap, int quality, MemoryDestination& destination)
{
    jpeg_compress_struct info{};
    JumpingErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    errors.manager.output_message = DiscardMessage;
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    info.dest = &destination.manager;
    info.image_width = static_cast<JDIMENSION>(bitmap.Width());
    info.image_height = static_cast<JDIMENSION>(bitmap.Height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    JSAMPROW rows[kRowsPerCall];
    while (info.next_scanline < info.image_height) {
        const JDIMENSION first = info.next_scanline;
        int count = 0;
        for (; count < kRowsPerCall && first + count < info.image_height; ++count) {
            const std::uint32_t* row = bitmap.Row(static_cast<std::int32_t>(first + count));
            rows[count] = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(row));
        }
        jpeg_write_scanlines(&info, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

void EncodeJpeg(const Bitmap& bitmap, int quality, AtomicFile& out)
{
    MemoryDestination destination{};
    destination.manager.init_destination = StartDestination;
    destination.manager.empty_output_buffer = GrowDestination;
    destination.manager.term_destination = EndDestination;
    // A photograph at high quality takes about a byte a pixel; pages never written are never touched.
    destination.capacity = bitmap.PixelCount() + kSmallestBuffer;
    const bool compressed = CompressJpeg(bitmap, quality, destination);
    const std::unique_ptr<unsigned char, FreeMemory> data(destination.data);
    if (!compressed) {
        throw ImagingError("JPEG compression failed");
    }
    out.Write(data.get(), destination.size);
}
