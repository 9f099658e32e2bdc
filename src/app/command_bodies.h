#pragma once
// One function per command, each run with its arguments already decoded and,
// unless the table marks it as never waiting, with the AppState lock held.
// list_files only reads: it returns a writer that the dispatcher runs after
// releasing the lock.
#include "app/command_args.h"
#include "app/command_outcome.h"
#include "app/layer.h"
#include "library/vault_state.h"
#include "library/watch.h"

namespace mv::app {

CommandOutcome cmd_status(VaultState& state, CommandArgs& args);
CommandOutcome cmd_create_vault(VaultState& state, CommandArgs& args);
CommandOutcome cmd_unlock(VaultState& state, CommandArgs& args);
CommandOutcome cmd_lock(VaultState& state, CommandArgs& args);
DeferredOutcome cmd_list_files(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_inspect_path(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_hide_file(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_open_file(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_restore_file(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_open_support(VaultState& state, CommandArgs& args);
// Asks the commands running or waiting to stop.
CommandOutcome cmd_cancel(VaultState& state, CommandArgs& args);
CommandOutcome cmd_create_folder(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_rename_folder(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_delete_folder(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_move_items(OpenVault& vault, CommandArgs& args, Watch& watch);
DeferredOutcome cmd_thumbnail(OpenVault& vault, CommandArgs& args, Watch& watch);
DeferredOutcome cmd_preview(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_change_key(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_check_vault(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_remove_stray_file(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_remove_thumbnail(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_forget_entry(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_export_header(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_create_recovery_key(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_save_recovery_code(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_remove_recovery_key(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_recovery_key_status(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_recover_with_code(VaultState& state, CommandArgs& args);
CommandOutcome cmd_backup_vault(OpenVault& vault, CommandArgs& args, Watch& watch);
CommandOutcome cmd_restore_vault(VaultState& state, CommandArgs& args, Watch& watch);

// The checks that precede "locked", each of one named argument: where a copy
// is written (`dest`: a restore, an exported header), a folder's `name`.
Status check_destination(const VaultState& state, CommandArgs& args);
Status check_folder_name(const VaultState& state, CommandArgs& args);
// A backup's folder (`dest`), as where a copy is written but for a folder.
Status check_backup_folder(const VaultState& state, CommandArgs& args);

}  // namespace mv::app
