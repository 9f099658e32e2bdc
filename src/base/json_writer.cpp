#include "base/json_writer.h"
#include "base/layer.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstdint>

namespace mv::base::json_out {

namespace {

// Bytes an escape adds to a character: 1 for the two-character forms, 5 for
// \u00XX, 0 for a character written as it is.
constexpr std::array<std::uint8_t, 256> kEscapeExtra = [] {
  std::array<std::uint8_t, 256> extra{};
  for (int c = 0; c < 0x20; ++c) extra[c] = 5;
  for (const unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) extra[c] = 1;
  return extra;
}();

constexpr bool needs_escape(unsigned char c) { return kEscapeExtra[c] != 0; }

}  // namespace

std::size_t string_size(std::string_view text) noexcept {
  std::size_t size = 2 + text.size();
  for (const char ch : text) size += kEscapeExtra[static_cast<unsigned char>(ch)];
  return size;
}

void string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    // Runs of characters written as they are go in one piece.
    out.append(text.substr(plain_from, i - plain_from));
    plain_from = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(text.substr(plain_from));
  out += '"';
}

void optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    string(out, *text);
  } else {
    out += "null";
  }
}

void number(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void key(std::string& out, std::string_view name) {
  out += '"';
  out += name;
  out += "\":";
}

namespace {

// Calls `plain(from, to)` for each run of ASCII bytes of `s` and `other(c)` for
// each character past ASCII between them (U+FFFD for an ill-formed sequence).
template <class Plain, class Other>
void split_ascii(const std::uint8_t* s, std::int32_t length, Plain plain, Other other) {
  std::int32_t plain_from = 0;
  std::int32_t i = 0;
  while (i < length) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    plain(plain_from, i);
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    other(c < 0 ? 0xFFFD : c);
    plain_from = i;
  }
  plain(plain_from, length);
}

}  // namespace

std::string ascii_only(std::string_view json) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (json.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(json);
  const auto* s = reinterpret_cast<const std::uint8_t*>(json.data());
  const auto length = static_cast<std::int32_t>(json.size());
  // Measured first, so that a text of megabytes is written into one buffer of
  // its final size.
  std::size_t size = 0;
  split_ascii(
      s, length, [&size](std::int32_t from, std::int32_t to) { size += static_cast<std::size_t>(to - from); },
      [&size](UChar32 c) { size += U_IS_BMP(c) ? 6 : 12; });
  std::string out;
  out.reserve(size);
  const auto escape = [&out](std::uint16_t unit) {
    const char text[] = {
        '\\', 'u', kHex[unit >> 12], kHex[(unit >> 8) & 0xf], kHex[(unit >> 4) & 0xf], kHex[unit & 0xf]};
    out.append(text, sizeof text);
  };
  split_ascii(
      s, length,
      [&](std::int32_t from, std::int32_t to) {
        out.append(json.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
      },
      [&](UChar32 c) {
        if (U_IS_BMP(c)) {
          escape(static_cast<std::uint16_t>(c));
        } else {
          escape(U16_LEAD(c));
          escape(U16_TRAIL(c));
        }
      });
  return out;
}

}  // namespace mv::base::json_out
