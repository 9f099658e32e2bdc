/*
 * Appends single JSON pieces to a string that the caller owns; braces and commas are left to the
 * caller. string_size tells in advance how many bytes string will append, so both must keep to the
 * same escaping rules.
 */
#include "vault/json_writer.h"

#include <charconv>

namespace mv::json_out {

namespace {

// Bytes from 0x80 up pass unescaped, so UTF-8 text is written as it is.
constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

}  // namespace

std::size_t string_size(std::string_view text) noexcept {
  std::size_t size = 2 + text.size();
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!needs_escape(c)) continue;
    const bool short_form = c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
    size += short_form ? 1 : 5;
  }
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
    // The next plain run starts after the escaped character.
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
  // The largest value has 20 digits; to_chars writes no terminator, so its end pointer sets the
  // length.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

// The name is not escaped, so it must hold nothing that needs it.
void key(std::string& out, std::string_view name) {
  out += '"';
  out += name;
  out += "\":";
}

}  // namespace mv::json_out
