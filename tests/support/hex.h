/*
 * Converts between bytes and lowercase hex text for tests.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "support/test_layers.h"

namespace mv::test {

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  // An odd last digit is dropped: "abc" gives the single byte 0xab. A pair such as "zz" makes
  // std::stoi throw.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

template <class Bytes>
std::string to_hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    // The cast keeps a negative char from giving a negative index.
    out += kDigits[static_cast<std::uint8_t>(b) >> 4];
    out += kDigits[static_cast<std::uint8_t>(b) & 15];
  }
  return out;
}

}  // namespace mv::test
