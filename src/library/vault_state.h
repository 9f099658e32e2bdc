#pragma once
// What the one lock of the application guards.
#include <filesystem>
#include <optional>
#include <string>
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
};

// Seals and atomically writes the index of `vault`; never changes it. Every
// change of the index is saved at once through here.
Status save_index(const std::optional<UnlockedVault>& vault, const std::filesystem::path& vault_dir);

}  // namespace mv::library
