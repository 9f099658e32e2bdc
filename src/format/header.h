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
#include "format/key_wrapping.h"
#include "format/layer.h"

namespace mv::format {

inline constexpr std::string_view kHeaderFileName = "vault.json";
// A header is a few hundred bytes; anything far larger is not one of ours.
inline constexpr std::uint64_t kHeaderMaxBytes = 64 * 1024;
inline constexpr std::size_t kMinKeyScalars = 10;

struct Header : KeyWrapping {
  std::uint32_t version = 1;
};

// The file's exact bytes: pretty JSON, two-space indent, LF, no final newline.
std::string serialize_header(const Header& header);

// All seven members required, others ignored, numbers within 32 bits.
std::optional<Header> parse_header(std::string_view json_text);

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
