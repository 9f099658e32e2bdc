#pragma once
// What the one lock of the application guards.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "base/secure.h"
#include "format/index.h"
#include "library/layer.h"

namespace mv::library {

// Exists only while the vault is unlocked. Ending it wipes the master key and
// the sensitive texts of the index.
struct UnlockedVault {
  Index index;
  std::unordered_map<std::string, std::string> thumbnails;  // file id -> JPEG data URL
  Key32 master_key;
};

struct VaultState {
  std::filesystem::path vault_dir;
  std::filesystem::path temp_dir;
  std::optional<UnlockedVault> unlocked;
  // How many cancels have been asked for. The one member read and changed
  // without the lock: a cancel must reach a command that holds it.
  std::atomic<std::uint64_t> cancels{0};
};

// An unlocked vault and the folders it lives in: what every command after
// unlock works on. Holding one proves the vault is unlocked; it lives only as
// long as the AppState lock that guards what it refers to.
struct OpenVault {
  UnlockedVault& unlocked;
  const std::filesystem::path& vault_dir;
  const std::filesystem::path& temp_dir;
};

// Nothing while the vault is locked.
std::optional<OpenVault> open_vault(VaultState& state);

// Seals and atomically writes the index of `vault`; never changes it. Every
// change of the index is saved at once through here.
Status save_index(const UnlockedVault& vault, const std::filesystem::path& vault_dir);
Status save_index(const OpenVault& vault);

// The entry with `id`, or nothing.
Entry* find_entry(Index& index, std::string_view id);
const Entry* find_entry(const Index& index, std::string_view id);

// The entry with `id` and its file key: "not found" when the index has no
// such entry, the key's error when its stored key does not decode.
struct EntryAndKey {
  Entry& entry;
  Key32 key;
};
Result<EntryAndKey> entry_and_key(Index& index, std::string_view id);

}  // namespace mv::library
