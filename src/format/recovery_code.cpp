#include "format/recovery_code.h"

#include <array>
#include <cstdint>
#include <string>

#include "format/layer.h"
#include "platform/random.h"

namespace mv::format {
namespace {

constexpr std::size_t kAlphabetSize = kRecoveryAlphabet.size();
static_assert(kAlphabetSize == 31);
// Bytes at or above this would favour the first symbols; they are drawn again.
constexpr unsigned kUnbiasedBelow = 256 - 256 % kAlphabetSize;

bool in_alphabet(char c) noexcept { return kRecoveryAlphabet.find(c) != std::string_view::npos; }

char upper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::optional<SecretString> new_recovery_code() {
  std::string out;
  // Reserved up front so the buffer never moves and leaves a copy behind.
  out.reserve(kRecoverySymbols + kRecoveryGroups);
  std::array<std::uint8_t, 64> pool{};
  std::size_t used = pool.size();
  std::size_t symbols = 0;
  while (symbols < kRecoverySymbols) {
    if (used == pool.size()) {
      if (!random_bytes(pool)) {
        wipe(pool);
        wipe(out);
        return std::nullopt;
      }
      used = 0;
    }
    const unsigned byte = pool[used];
    pool[used++] = 0;
    if (byte >= kUnbiasedBelow) continue;
    if (symbols > 0 && symbols % kRecoveryGroupSize == 0) out.push_back('-');
    out.push_back(kRecoveryAlphabet[byte % kAlphabetSize]);
    ++symbols;
  }
  wipe(pool);
  return SecretString(std::move(out));
}

std::optional<SecretString> normalize_recovery_code(std::string_view typed) {
  std::string symbols;
  // Reserved up front so the buffer never moves and leaves a copy behind.
  symbols.reserve(kRecoverySymbols + 1);
  for (const char c : typed) {
    if (c == ' ' || c == '-' || c == '\t') continue;
    const char u = upper(c);
    if (!in_alphabet(u) || symbols.size() == kRecoverySymbols) {
      wipe(symbols);
      return std::nullopt;
    }
    symbols.push_back(u);
  }
  if (symbols.size() != kRecoverySymbols) {
    wipe(symbols);
    return std::nullopt;
  }
  return SecretString(std::move(symbols));
}

}  // namespace mv::format
