#pragma once
// One function per command; each runs with the AppState lock held (except
// open_support) and its arguments already decoded. list_files only reads: it
// returns a writer that the dispatcher runs after releasing the lock.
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
// Asks the commands running or waiting to stop; never waits for the lock.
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

// The checks that precede "locked": a restore destination, a folder name.
Status check_restore_args(const VaultState& state, CommandArgs& args);
Status check_new_folder_name(const VaultState& state, CommandArgs& args);
Status check_renamed_folder_name(const VaultState& state, CommandArgs& args);
Status check_export_args(const VaultState& state, CommandArgs& args);

}  // namespace mv::app
