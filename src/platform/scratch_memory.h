#pragma once
// Large working memory for a computation that walks all of it at random, such
// as the key derivation's tens of MiB: mapped on its own, in 2 MiB pages where
// the kernel has them. With 4 KiB pages, faulting the block in and missing the
// TLB on every random block took about a tenth of an unlock.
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

}  // namespace mv::platform
