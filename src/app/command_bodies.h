#pragma once
// One function per command; each runs with the AppState lock held (except
// open_support) and its arguments already decoded. list_files only reads: it
// returns a writer that the dispatcher runs after releasing the lock.
#include "app/command_args.h"
#include "app/command_outcome.h"
#include "app/layer.h"
#include "library/vault_state.h"

namespace mv::app {

CommandOutcome cmd_status(VaultState& state, CommandArgs& args);
CommandOutcome cmd_create_vault(VaultState& state, CommandArgs& args);
CommandOutcome cmd_unlock(VaultState& state, CommandArgs& args);
CommandOutcome cmd_lock(VaultState& state, CommandArgs& args);
DeferredOutcome cmd_list_files(VaultState& state, CommandArgs& args);
CommandOutcome cmd_inspect_path(VaultState& state, CommandArgs& args);
CommandOutcome cmd_hide_file(VaultState& state, CommandArgs& args);
CommandOutcome cmd_open_file(VaultState& state, CommandArgs& args);
CommandOutcome cmd_restore_file(VaultState& state, CommandArgs& args);
CommandOutcome cmd_open_support(VaultState& state, CommandArgs& args);
CommandOutcome cmd_create_folder(VaultState& state, CommandArgs& args);
CommandOutcome cmd_rename_folder(VaultState& state, CommandArgs& args);
CommandOutcome cmd_delete_folder(VaultState& state, CommandArgs& args);
CommandOutcome cmd_move_items(VaultState& state, CommandArgs& args);
DeferredOutcome cmd_thumbnail(VaultState& state, CommandArgs& args);
DeferredOutcome cmd_preview(VaultState& state, CommandArgs& args);

}  // namespace mv::app
