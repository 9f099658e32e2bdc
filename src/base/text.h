#pragma once
// Unicode helpers on UTF-8 text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/layer.h"

namespace mv::base {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view text) noexcept;

// Number of Unicode scalar values; assumes well-formed UTF-8.
std::size_t count_scalars(std::string_view text) noexcept;

// `text` without the characters of the Unicode White_Space property at either
// end; a view into `text`. Ill-formed bytes count as content.
std::string_view trim_white_space(std::string_view text) noexcept;

// The Unicode default full lower-case mapping (final sigma included) with the
// root locale, so the result never depends on the process's language: "İ"
// becomes "i" followed by U+0307 everywhere, never a plain Turkish "i".
// Nothing when the mapping cannot be made.
std::optional<std::string> to_lower_case(std::string_view text);

}  // namespace mv::base
