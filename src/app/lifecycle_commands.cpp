// status, create_vault, unlock, lock and open_support.
#include "app/app_state.h"
#include "app/command_arguments.h"
#include "app/command_bodies.h"
#include "app/layer.h"
#include "base/messages.h"
#include "library/lifecycle.h"
#include "platform/launcher.h"

#ifndef MARROWVALE_SUPPORT_URL
#error "MARROWVALE_SUPPORT_URL is set by the build"
#endif

namespace mv::app {

CommandOutcome cmd_status(VaultState& state, CommandArgs&) { return json_string(vault_status(state)); }

// The key is passed on in its wiping holder, so no plain string copy of it is made here.
CommandOutcome cmd_create_vault(VaultState& state, CommandArgs& args) {
  return null_or_message(create_vault(state, args.text(arg::key)));
}

CommandOutcome cmd_unlock(VaultState& state, CommandArgs& args) {
  return null_or_message(unlock_vault(state, args.text(arg::key)));
}

// Answers null whether or not the vault was open.
CommandOutcome cmd_lock(VaultState& state, CommandArgs&) {
  lock_vault(state);
  return json_null();
}

CommandOutcome cmd_open_support(VaultState&, CommandArgs&) {
  if (!launch_default_for_uri(MARROWVALE_SUPPORT_URL)) return std::unexpected(Message(msg::browser));
  return json_null();
}

CommandOutcome cmd_cancel(VaultState& state, CommandArgs&) {
  // Raised without the lock, as the command to be stopped may be holding it, so this has to be an
  // atomic step. The dispatcher gives every submitted command's watch this same counter, so one
  // call reaches both running and queued commands.
  state.cancels.fetch_add(1);
  return json_null();
}

}  // namespace mv::app
