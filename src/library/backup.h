#pragma once
// A second copy of the vault in a folder the user chose: the same layout as
// the vault ("vault.json", "index.vq", "files/<id>.vq"), brought up to date
// incrementally. The steps run in an order that keeps the copy whole at every
// moment: new blobs first (each checked where it was written), then the index
// that names them, then the header and the recovery file, and only then the
// removal of blobs the new index no longer names. A backup killed or
// cancelled at any point still opens with the key and restores every file
// its index lists.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "library/layer.h"
#include "library/vault_state.h"
#include "library/watch.h"

namespace mv::library {

struct BackupSummary {
  std::uint64_t files = 0;    // entries the backup's index lists
  std::uint64_t copied = 0;   // blobs copied this time
  std::uint64_t bytes = 0;    // their bytes
  std::uint64_t removed = 0;  // blobs of the backup no entry names any more
  // Entries whose blob in the vault could not be read or does not
  // authenticate: listed in the backup's index, without a blob there.
  std::vector<std::string> damaged;
};

// Refuses a backup folder that cannot be one: a name with a NUL, a relative
// or root path, a folder inside the vault, the temporary folder or the folder
// a restore builds a vault in. Needs no key.
Status check_backup_destination(const std::filesystem::path& dest, const std::filesystem::path& vault_dir,
                                const std::filesystem::path& temp_dir);

// Makes `dest` (created when missing) a copy of the vault. A blob the backup
// already holds at the vault's length is kept; with `verify`, each kept blob
// is read and authenticated first and replaced from the vault when it fails.
// A folder that holds anything but is not a backup of this vault (its index
// does not open with this vault's master key) is refused and left untouched.
// The vault is only read.
Result<BackupSummary> backup_vault(const OpenVault& vault, const std::filesystem::path& dest, bool verify,
                                   Watch watch = {});

// {"files":n,"copied":n,"bytes":n,"removed":n,"damaged":[ids]}
std::string backup_summary_json(const BackupSummary& summary);

}  // namespace mv::library
