#pragma once
// The vault header "vault.json": Argon2id parameters, salt, and the master key
// wrapped under the key-encryption key derived from the user's key.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secure.h"
#include "format/layer.h"

namespace mv::format {

inline constexpr std::string_view kHeaderFileName = "vault.json";
// A header is a few hundred bytes; anything far larger is not one of ours.
inline constexpr std::uint64_t kHeaderMaxBytes = 64 * 1024;
inline constexpr std::size_t kMinKeyScalars = 10;

struct KdfParams {
  std::uint32_t m_cost = 65536;  // KiB
  std::uint32_t t_cost = 3;      // passes
  std::uint32_t p_cost = 4;      // lanes
};

struct Header {
  std::uint32_t version = 1;
  KdfParams kdf;
  std::string salt;         // Base64 of 16 bytes
  std::string nonce;        // Base64 of 12 bytes
  std::string wrapped_key;  // Base64 of 48 bytes: master key ‖ tag
};

// The file's exact bytes: pretty JSON, two-space indent, LF, no final newline.
std::string serialize_header(const Header& header);

// All seven members required, others ignored, numbers within 32 bits.
std::optional<Header> parse_header(std::string_view json_text);

// True when the parameters are within the bounds this program accepts.
bool kdf_params_acceptable(const KdfParams& params) noexcept;

// Argon2id, version 0x13, 32-byte output, threads = lanes. Bounds are checked
// before any work.
Result<Key32> derive_kek(std::string_view key, std::span<const std::uint8_t> salt, const KdfParams& params);

struct NewVaultKeys {
  Header header;
  Key32 master_key;
};

// A fresh salt and master key wrapped under the key; the key text is wiped in
// every outcome.
Result<NewVaultKeys> create_header(SecretString& key);

// The header that wraps `master` under the key, with a fresh salt and nonce
// and the current default parameters (so a key change upgrades older ones).
// A failure to draw the nonce or to wrap answers `wrap_failure`. The key text
// is wiped in every outcome.
Result<Header> wrap_master_key(const Key32& master, SecretString& key, std::string_view wrap_failure);

Status write_header(const std::filesystem::path& vault_dir, const Header& header);

// Reads "vault.json" and unwraps the master key; the key text is wiped in every
// outcome. Nothing is written.
Result<Key32> read_header_and_unwrap(const std::filesystem::path& vault_dir, SecretString& key);
// The same for a header's text already read.
Result<Key32> unwrap_header_text(std::string_view text, SecretString& key);

}  // namespace mv::format
