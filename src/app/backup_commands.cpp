// backup_vault and restore_vault: a second copy of the vault, and a vault
// made again from one.
#include <utility>

#include "app/command_arguments.h"
#include "app/command_bodies.h"
#include "app/layer.h"
#include "library/backup.h"
#include "library/vault_restore.h"

namespace mv::app {

CommandOutcome cmd_backup_vault(OpenVault& vault, CommandArgs& args, Watch& watch) {
  auto summary = MV_TRY(backup_vault(vault, args.text(arg::dest).str(), args.flag(arg::verify), std::move(watch)));
  return backup_summary_json(summary);
}

CommandOutcome cmd_restore_vault(VaultState& state, CommandArgs& args, Watch& watch) {
  auto restored = MV_TRY(restore_vault(state, args.text(arg::source).str(), args.text(arg::key), std::move(watch)));
  return vault_restored_json(restored);
}

Status check_backup_folder(const VaultState& state, CommandArgs& args) {
  return check_backup_destination(args.text(arg::dest).str(), state.vault_dir, state.temp_dir);
}

}  // namespace mv::app
