#include "library/lifecycle.h"

#include <filesystem>

#include "base/messages.h"
#include "base/text.h"
#include "format/header.h"
#include "format/index.h"
#include "library/layer.h"
#include "platform/durable_files.h"

namespace mv::library {

std::string_view vault_status(const VaultState& state) {
  if (state.unlocked) return "unlocked";
  return path_exists(state.vault_dir / kHeaderFileName) ? "locked" : "none";
}

Status create_vault(VaultState& state, SecretString& key) {
  if (path_exists(state.vault_dir / kHeaderFileName)) {
    key.clear();
    return fail(msg::exists);
  }
  if (count_scalars(key.view()) < kMinKeyScalars) {
    key.clear();
    return fail(msg::minKey);
  }
  if (auto made = create_private_dirs(state.vault_dir / "files"); !made) {
    key.clear();
    return fail(msg::io, made.error(), "create_private_dirs");
  }
  auto keys = MV_TRY(create_header(key));

  // Replacing an earlier UnlockedVault wipes its key and entries.
  state.unlocked.emplace();
  state.unlocked->master_key = keys.master_key;

  // The header is written last, so "vault.json" exists only beside its index.
  Status written = save_index(*state.unlocked, state.vault_dir);
  if (written) written = write_header(state.vault_dir, keys.header);
  if (!written) {
    state.unlocked.reset();
    std::error_code ignored;
    std::filesystem::remove(state.vault_dir / kIndexFileName, ignored);
    // The header may already stand under its name when only the folder sync
    // after its rename failed. No header existed before this call, so removing
    // it removes only what this call wrote and keeps "no vault" true.
    std::filesystem::remove(state.vault_dir / kHeaderFileName, ignored);
    return written;
  }
  return {};
}

Status unlock_vault(VaultState& state, SecretString& key) {
  auto master_key = MV_TRY(read_header_and_unwrap(state.vault_dir, key));
  auto index = MV_TRY(load_index(state.vault_dir, master_key));
  state.unlocked.emplace();
  state.unlocked->index = std::move(index);
  state.unlocked->master_key = master_key;
  return {};
}

}  // namespace mv::library
