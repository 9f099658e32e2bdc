#pragma once
// What the protected-stream tests seal: a key of one repeated byte, and
// plaintext whose bytes differ from chunk to chunk, so that a chunk read in the
// wrong place or order does not pass for the right one; and the entry id the
// streams are bound to.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/secure.h"
#include "support/test_layers.h"

namespace mv::test {

// An entry id as the index writes one: 32 lowercase hex digits.
inline constexpr std::string_view kId = "0123456789abcdef0123456789abcdef";

inline Key32 key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> bytes{};
  bytes.fill(fill);
  return Key32(bytes);
}

inline std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 131 + (i >> 20) * 7) & 0xFF);
  return out;
}

}  // namespace mv::test
