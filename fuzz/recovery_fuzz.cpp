// The recovery file reader and the code reader on arbitrary bytes: parse,
// decode the Base64 fields, check the key-derivation bounds, and read the
// bytes as a typed code, as recovering does before deriving.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/base64.h"
#include "format/recovery_code.h"
#include "format/recovery_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto symbols = mv::format::normalize_recovery_code(text)) {
    // What is accepted is exactly a code's symbols, and reads back as itself.
    if (symbols->size() != mv::format::kRecoverySymbols) __builtin_trap();
    const auto again = mv::format::normalize_recovery_code(symbols->view());
    if (!again || again->view() != symbols->view()) __builtin_trap();
  }
  const auto file = mv::format::parse_recovery_file(text);
  if (!file) return 0;
  (void)mv::format::kdf_params_acceptable(file->kdf);
  (void)mv::base::base64_decode(file->salt);
  (void)mv::base::base64_decode(file->nonce);
  (void)mv::base::base64_decode(file->wrapped_key);
  // What was read serialises to the exact layout and reads back the same.
  const auto again = mv::format::parse_recovery_file(mv::format::serialize_recovery_file(*file));
  if (!again || mv::format::serialize_recovery_file(*again) != mv::format::serialize_recovery_file(*file))
    __builtin_trap();
  return 0;
}
