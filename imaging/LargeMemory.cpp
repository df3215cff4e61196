/*
 * Small requests go to malloc; larger ones are rounded up to whole 2 MiB pages, as aligned_alloc
 * needs, and marked for huge pages.
 */
#include "LargeMemory.h"

#include <sys/mman.h>

#include <cstdlib>

void* AllocateLarge(std::size_t bytes)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (bytes < kHugePage) {
        return std::malloc(bytes);
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // The rounding wraps around for sizes near the top of size_t, so those requests return null.
    if (rounded < bytes) {
        return nullptr;
    }
    void* memory = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
    if (memory != nullptr) {
        madvise(memory, rounded, MADV_HUGEPAGE);
    }
#endif
    return memory;
}
