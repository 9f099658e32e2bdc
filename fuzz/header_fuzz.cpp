// The vault header reader on arbitrary bytes: parse, decode the Base64 fields
// and check the key-derivation bounds, as unlock does before deriving.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/base64.h"
#include "format/header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto header = mv::format::parse_header(text);
  if (!header) return 0;
  (void)mv::format::kdf_params_acceptable(header->kdf);
  (void)mv::base::base64_decode(header->salt);
  (void)mv::base::base64_decode(header->nonce);
  (void)mv::base::base64_decode(header->wrapped_key);
  // What was read serialises to the exact layout and reads back the same.
  const auto again = mv::format::parse_header(mv::format::serialize_header(*header));
  if (!again || mv::format::serialize_header(*again) != mv::format::serialize_header(*header)) __builtin_trap();
  return 0;
}
