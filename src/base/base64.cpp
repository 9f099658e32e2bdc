/*
 * Converts between bytes and Base64 text, with one alphabet string behind both directions.
 * Encoding turns three bytes into four characters and pads the tail. Decoding maps characters back
 * through a table built from that alphabet at compile time, and gives nothing as soon as a group
 * breaks the canonical form.
 */
#include "base/base64.h"
#include "base/layer.h"

#include <array>

namespace mv::base {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts kAlphabet: 'A' gives 0, '/' gives 63, and a byte outside the alphabet, '=' included,
// stays -1, so the element type has to be signed.
constexpr std::array<std::int8_t, 256> make_reverse() {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kReverse = make_reverse();

}  // namespace

void base64_encode_append(std::span<const std::uint8_t> bytes, std::string& out) {
  // Sized once and written through a pointer: appending a character at a time
  // checks the capacity and ends the string anew for each, which took longer
  // than the encoding for a picture's few MiB.
  const std::size_t start = out.size();
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters. The resize may move
  // the text, so `bytes` must not view `out`.
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char* o = out.data() + start;
  const std::uint8_t* b = bytes.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    const std::uint32_t v = (std::uint32_t{b[i]} << 16) | (std::uint32_t{b[i + 1]} << 8) | b[i + 2];
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{b[i]} << 16;
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = '=';
    o[3] = '=';
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{b[i]} << 16) | (std::uint32_t{b[i + 1]} << 8);
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = '=';
  }
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  base64_encode_append(bytes, out);
  return out;
}

std::optional<SecretBytes> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // A non-empty text has at least 4 characters here, so size() - 2 is in range. For "TQ==" padding
  // is 2 and the result holds 4 / 4 * 3 - 2 = 1 byte.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  SecretBytes out(text.size() / 4 * 3 - padding);
  std::size_t o = 0;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const std::size_t data_chars = last ? 4 - padding : 4;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::int8_t d = 0;
      // A '=' ahead of the final padding is looked up like data and refused as -1.
      if (k < data_chars) {
        d = kReverse[static_cast<unsigned char>(text[i + k])];
        if (d < 0) return std::nullopt;
      } else if (text[i + k] != '=') {
        return std::nullopt;
      }
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    // Canonical: the bits that padding leaves over must be zero.
    if (last && padding == 1 && (v & 0xFF) != 0) return std::nullopt;
    if (last && padding == 2 && (v & 0xFFFF) != 0) return std::nullopt;
    const std::size_t n = 3 - (last ? padding : 0);
    // Bytes come from the top of the 24 bits down: "TQ==" gives v = 0x4D0000 and the one byte
    // 0x4D.
    for (std::size_t k = 0; k < n; ++k) out.data()[o++] = static_cast<std::uint8_t>(v >> (16 - 8 * k));
  }
  return out;
}

}  // namespace mv::base
