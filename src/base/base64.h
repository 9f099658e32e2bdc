#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding). Decoding accepts only the
// canonical form: length a multiple of four, correct padding, no white space and
// no stray bits in the last character.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/layer.h"
#include "base/secure.h"

namespace mv::base {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Appends to `out`; lets callers build a secret text without a temporary copy.
void base64_encode_append(std::span<const std::uint8_t> bytes, std::string& out);

[[nodiscard]] std::optional<SecretBytes> base64_decode(std::string_view text);

}  // namespace mv::base
