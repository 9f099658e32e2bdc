#pragma once
// Taking a file out of the vault to a place the user chose. The destination
// receives it in one rename of a complete, synced file; the vault lets go of the
// file only after that.
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "library/layer.h"
#include "library/vault_state.h"
#include "library/watch.h"

namespace mv::library {

inline constexpr std::string_view kRestoreTransientExtension = ".vqpart";

// Refuses a destination no restored file may take: a name with a NUL, one
// without a folder, or one inside the vault's folder or the temporary folder.
// It needs no key, so it answers the same whether the vault is locked or not.
Status check_restore_destination(const std::filesystem::path& dest, const std::filesystem::path& vault_dir,
                                 const std::filesystem::path& temp_dir);

// Writes the file to `dest`, replacing what is there, then removes its entry,
// blob and thumbnail from the vault. When the index cannot be saved afterwards
// it succeeds anyway, with the file both at `dest` and still in the vault.
// `watch` hears of the bytes written and may stop the restore until the file
// is renamed into place ("cancelled", with no transient file left). Where the
// file system allows it the plaintext has no name until it is complete and
// synced, so a process killed mid-way leaves nothing beside `dest` either.
Status restore_file(OpenVault& vault, std::string_view id, const std::filesystem::path& dest, Watch watch = {});

}  // namespace mv::library
