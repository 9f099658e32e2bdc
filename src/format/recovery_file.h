#pragma once
// "recovery.json": the vault's master key wrapped a second time, under a key
// derived from the recovery code. It sits beside "vault.json" and changes
// nothing in it; code that does not know the file never reads it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secure.h"
#include "format/header.h"
#include "format/layer.h"

namespace mv::format {

inline constexpr std::string_view kRecoveryFileName = "recovery.json";
// Binds the wrapping to its role, so it cannot stand in for a header's.
inline constexpr std::string_view kRecoveryLabel = "marrowvale.recovery.wrap";
// The file is a few hundred bytes, as a header is.
inline constexpr std::uint64_t kRecoveryMaxBytes = kHeaderMaxBytes;

struct RecoveryFile {
  std::uint32_t version = 1;
  std::uint64_t created = 0;  // seconds since the epoch
  KdfParams kdf;
  std::string salt;         // Base64 of 16 bytes
  std::string nonce;        // Base64 of 12 bytes
  std::string wrapped_key;  // Base64 of 48 bytes: master key ‖ tag
};

// Pretty JSON as the header is written: two-space indent, LF, no final newline.
std::string serialize_recovery_file(const RecoveryFile& file);

// All eight members required, others ignored; version 1 only.
std::optional<RecoveryFile> parse_recovery_file(std::string_view json_text);

// Wraps `master` under the key derived from `symbols` (a normalized code)
// with a fresh salt, a fresh nonce and the default Argon2id parameters.
Result<RecoveryFile> wrap_for_recovery(const Key32& master, const SecretString& symbols, std::uint64_t created);

// The master key, or "wrong code" when the code does not open the wrapping.
Result<Key32> unwrap_recovery(const RecoveryFile& file, const SecretString& symbols);

}  // namespace mv::format
