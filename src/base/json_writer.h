#pragma once
// Appends compact JSON pieces to a text. Strings get standard escaping: the
// quotation mark, the reverse solidus and U+0000..U+001F; everything else,
// including "/" and non-ASCII UTF-8, is written unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/layer.h"

namespace mv::base::json_out {

void string(std::string& out, std::string_view text);
void optional_string(std::string& out, const std::optional<std::string>& text);
void number(std::string& out, std::uint64_t value);
// `"name":` — member names are fixed ASCII and need no escaping.
void key(std::string& out, std::string_view name);

// Upper bound of the bytes string() appends for `text`.
constexpr std::size_t string_bound(std::string_view text) { return text.size() * 6 + 2; }

// Exactly the bytes string() appends for `text`. Sizing a large text with this
// rather than the bound keeps its buffer (and the wiping of it) near its length.
std::size_t string_size(std::string_view text) noexcept;

// The JSON text `json` in ASCII alone: every character past it written as a
// \uXXXX escape (two, a surrogate pair, past U+FFFF) and every ill-formed UTF-8
// sequence as U+FFFD. Any parser reads the same value from it. Only a string
// can hold such characters in a JSON text, and inside one an escape means the
// character itself.
std::string ascii_only(std::string_view json);

// Most bytes number() appends: the digits of 18446744073709551615.
inline constexpr std::size_t kNumberBound = 20;

}  // namespace mv::base::json_out
