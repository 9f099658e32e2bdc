#pragma once
// A vault made again from a backup on a computer that has none. It is built
// in a transient folder beside the vault's and renamed into place only when
// whole, so a restore killed or cancelled midway leaves no vault at all; the
// next start removes what it left.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secure.h"
#include "library/layer.h"
#include "library/vault_state.h"
#include "library/watch.h"

namespace mv::library {

// The folder a restore builds the vault in, beside the vault's own folder.
std::filesystem::path restoring_dir(const std::filesystem::path& vault_dir);

struct VaultRestored {
  std::uint64_t files = 0;  // entries of the restored index
  // Entries whose blob in the backup is missing or does not authenticate:
  // left out, never copied damaged. The index still lists them.
  std::vector<std::string> damaged;
};

// Only when no vault exists. Unwraps the backup's header with `key` (wiped in
// every outcome), then copies the blobs (each authenticated as it is
// copied), the index, the header and the recovery file, and leaves the vault
// unlocked. A failure or a cancel leaves no vault and no transient folder.
Result<VaultRestored> restore_vault(VaultState& state, const std::filesystem::path& source, SecretString& key,
                                    Watch watch = {});

// {"files":n,"damaged":[ids]}
std::string vault_restored_json(const VaultRestored& restored);

}  // namespace mv::library
