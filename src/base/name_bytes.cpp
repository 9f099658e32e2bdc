#include "base/name_bytes.h"

#include <unicode/utf8.h>

#include <climits>
#include <cstdint>

#include "base/layer.h"
#include "base/text.h"

namespace mv::base {
namespace {

// Calls `valid(from, to)` for each well-formed character and `stray(byte)` for
// each byte of an ill-formed sequence, in order.
template <class Valid, class Stray>
void walk(std::string_view text, Valid valid, Stray stray) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t from = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      // U8_NEXT skips the longest ill-formed prefix; each of its bytes stands for itself.
      for (std::int32_t k = from; k < i; ++k) stray(s[k]);
    } else {
      valid(from, i);
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not the form name_as_text() makes
}

}  // namespace

std::string name_as_text(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (is_valid_utf8(name) || name.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(name);
  std::string out;
  const auto escape = [&out](std::uint8_t byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  };
  walk(
      name,
      [&](std::int32_t from, std::int32_t to) {
        if (to - from == 1 && name[static_cast<std::size_t>(from)] == '%') {
          escape('%');
        } else {
          out.append(name.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        }
      },
      escape);
  return out;
}

std::optional<std::string> name_from_text(std::string_view text) {
  std::string name;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      name += text[i];
      continue;
    }
    if (text.size() - i < 3) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Only the one form of a name that needs one: anything else would let two
  // texts name one file, or a valid name hide behind an escape.
  if (is_valid_utf8(name) || name_as_text(name) != text) return std::nullopt;
  return name;
}

std::string name_for_display(std::string_view name) {
  if (is_valid_utf8(name) || name.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(name);
  std::string out;
  walk(
      name,
      [&](std::int32_t from, std::int32_t to) {
        out.append(name.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
      },
      [&](std::uint8_t) { out += "\xEF\xBF\xBD"; });
  return out;
}

}  // namespace mv::base
