#include "app/app_state.h"

#include "app/layer.h"
#include "library/vault_restore.h"
#include "platform/app_folders.h"
#include "platform/vault_lock.h"

namespace mv::app {

void lock_vault(VaultState& state) noexcept {
  state.unlocked.reset();
  remove_private_tree(state.temp_dir);
}

Result<std::unique_ptr<AppState>> set_up_app_state() {
  const auto data_dir = local_data_dir();
  if (!data_dir) return fail(kStartupFailure);
  auto app = std::make_unique<AppState>();
  app->state.vault_dir = *data_dir / kAppIdentifier / "vault";
  app->state.temp_dir = user_temp_dir();
  // Taken before anything below touches the temporary folder: the process
  // holding it may have copies open there.
  auto lock = take_vault_lock(app->state.vault_dir.parent_path());
  if (!lock) {
    if (lock.error() != VaultLockRefusal::held_elsewhere) return fail(kStartupFailure);
    app->open_elsewhere = true;
    return app;
  }
  app->writer_lock.emplace(std::move(*lock));
  // Decrypted copies left by a run that ended without a clean exit.
  remove_private_tree(app->state.temp_dir);
  // A vault restored from a backup by a run that ended before it was whole.
  remove_private_tree(restoring_dir(app->state.vault_dir));
  return app;
}

}  // namespace mv::app
