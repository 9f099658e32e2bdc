#include "library/vault_state.h"

#include "base/messages.h"
#include "library/layer.h"

namespace mv::library {

Status save_index(const std::optional<UnlockedVault>& vault, const std::filesystem::path& vault_dir) {
  if (!vault) return fail(msg::locked);
  return write_index(vault_dir, vault->index, vault->master_key);
}

}  // namespace mv::library
