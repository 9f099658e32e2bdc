/*
 * Turns the application's vault state into the view that commands work on, finds index entries by
 * id, and writes the index back under the master key.
 */
#include "library/vault_state.h"

#include <algorithm>
#include <utility>

#include "base/messages.h"
#include "library/layer.h"

namespace mv::library {

std::optional<OpenVault> open_vault(VaultState& state) {
  if (!state.unlocked) return std::nullopt;
  // The view refers into `state` and copies nothing, so it must not outlive `unlocked`.
  return OpenVault{*state.unlocked, state.vault_dir, state.temp_dir};
}

Status save_index(const UnlockedVault& vault, const std::filesystem::path& vault_dir) {
  return write_index(vault_dir, vault.index, vault.master_key);
}

Status save_index(const OpenVault& vault) { return save_index(vault.unlocked, vault.vault_dir); }

const Entry* find_entry(const Index& index, std::string_view id) {
  const auto found =
      std::find_if(index.entries.begin(), index.entries.end(), [&](const Entry& e) { return e.id == id; });
  return found == index.entries.end() ? nullptr : &*found;
}

Entry* find_entry(Index& index, std::string_view id) {
  // Sound because the caller's index is not const; as_const selects the other overload, where a
  // plain call would recurse forever.
  return const_cast<Entry*>(find_entry(std::as_const(index), id));
}

Result<EntryAndKey> entry_and_key(Index& index, std::string_view id) {
  Entry* found = find_entry(index, id);
  if (found == nullptr) return fail(msg::notFound);
  auto key = MV_TRY(decode_file_key(found->key));
  return EntryAndKey{*found, std::move(key)};
}

}  // namespace mv::library
