#pragma once
// Large blocks in 2 MiB pages where the kernel has them. The key derivation
// walks tens of MiB at random: with 4 KiB pages, faulting the block in and
// missing the TLB on every random block took about a tenth of an unlock. Large
// pictures are written once from end to end, and their first-touch faults cost
// more than some of the work done on them.
#include <cstddef>
#include <cstdint>

#include "platform/layer.h"

namespace mv::platform {

// Zeroed memory of at least `size` bytes, kept out of core dumps; nullptr if
// none can be mapped.
[[nodiscard]] std::uint8_t* map_scratch(std::size_t size) noexcept;

// Gives back what map_scratch(size) returned. The caller wipes it first if it
// held secrets: the kernel reuses the pages without clearing them until they are
// handed out again.
void unmap_scratch(std::uint8_t* memory, std::size_t size) noexcept;

// Asks for 2 MiB pages under the part of a block already allocated (a decoded
// picture, a decrypted photograph) that covers whole big pages, before it is
// first written: a few faults in place of hundreds a MiB. Only a hint; small
// blocks are left alone.
void prefer_big_pages(void* block, std::size_t size) noexcept;

}  // namespace mv::platform
