/*
 * Makes random 128-bit ids in hexadecimal and checks the form of given ones; what new_id returns
 * passes is_well_formed_id.
 */
#include "format/ids.h"

#include <array>
#include <cstdint>

#include "format/layer.h"
#include "platform/random.h"

namespace mv::format {

std::optional<std::string> new_id() {
  std::array<std::uint8_t, 16> bytes{};
  if (!random_bytes(bytes)) return std::nullopt;
  // For example, 0xAB becomes 0x4B, so the 13th digit is always 4; the next line likewise limits
  // the 17th to 8, 9, a or b.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(32);
  for (const auto b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

bool is_well_formed_id(std::string_view id) noexcept {
  if (id.size() != 32) return false;
  for (const char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace mv::format
