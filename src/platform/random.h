#pragma once
#include <cstdint>
#include <span>

#include "platform/layer.h"

namespace mv::platform {

// Fills the buffer completely from the kernel's cryptographic generator.
// Returns false only if the kernel refuses (never expected); callers then fail
// their command without writing anything.
[[nodiscard]] bool random_bytes(std::span<std::uint8_t> buffer) noexcept;

}  // namespace mv::platform
