// Large blocks of memory that are cheap to fill.
#pragma once

#include <cstddef>

// Like std::malloc (free it with std::free), but a block of 2 MiB or more is aligned to 2 MiB and
// asks for transparent huge pages where the system offers them: filling a camera-sized image then
// takes a few dozen page faults instead of tens of thousands.
void* AllocateLarge(std::size_t bytes);
