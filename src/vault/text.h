#pragma once
// Unicode helpers on UTF-8 text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view text) noexcept;

// Number of Unicode scalar values; assumes well-formed UTF-8.
std::size_t count_scalars(std::string_view text) noexcept;

}  // namespace mv
