// The index reader on arbitrary plaintexts, in both layouts: whatever it
// accepts must write back to a text that reads to the same index.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto index = mv::format::parse_index(text);
  if (!index) return 0;
  const auto written = mv::format::serialize_index(*index);
  const auto again = mv::format::parse_index(written.view());
  if (!again || mv::format::serialize_index(*again).view() != written.view()) __builtin_trap();
  return 0;
}
