#pragma once
// The recovery code: a random secret written in groups of letters and digits
// that survive being copied by hand. Nothing that looks like another character
// is used (no 0/O, no 1/I/L), and a code read back ignores spaces, dashes and
// letter case.
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/secure.h"
#include "format/layer.h"

namespace mv::format {

// 31 symbols: the digits 2-9 and the letters without I, L and O.
inline constexpr std::string_view kRecoveryAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr std::size_t kRecoveryGroups = 7;
inline constexpr std::size_t kRecoveryGroupSize = 4;
// 28 symbols of 31 carry 138 bits.
inline constexpr std::size_t kRecoverySymbols = kRecoveryGroups * kRecoveryGroupSize;

// A fresh code as shown to the user: "ABCD-EFGH-..." (groups joined by
// dashes). Nothing when the random source fails.
std::optional<SecretString> new_recovery_code();

// The code's symbols alone, upper case, as the key derivation takes them:
// spaces and dashes dropped, letters upper-cased. Nothing when what is left
// is not exactly kRecoverySymbols symbols of the alphabet. The input is not
// changed; the answer wipes itself.
std::optional<SecretString> normalize_recovery_code(std::string_view typed);

}  // namespace mv::format
