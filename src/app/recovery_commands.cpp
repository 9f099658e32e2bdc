// create_recovery_key, save_recovery_code, remove_recovery_key,
// recovery_key_status and recover_with_code: a second way into the vault for a forgotten key.
#include <string>

#include "app/command_arguments.h"
#include "app/command_bodies.h"
#include "app/layer.h"
#include "base/json_writer.h"
#include "library/recovery.h"

namespace mv::app {

CommandOutcome cmd_create_recovery_key(OpenVault& vault, CommandArgs&, Watch&) {
  auto code = MV_TRY(create_recovery_key(vault));
  // The answer is freed into the wiping heap once it has been sent.
  return json_string(code.view());
}

CommandOutcome cmd_remove_recovery_key(OpenVault& vault, CommandArgs&, Watch&) {
  return null_or_message(remove_recovery_key(vault));
}

CommandOutcome cmd_recovery_key_status(OpenVault& vault, CommandArgs&, Watch&) {
  const auto status = MV_TRY(recovery_key_status(vault));
  JsonText out = "{\"exists\":";
  out += status.exists ? "true" : "false";
  out += ",\"created\":";
  json_out::number(out, status.created);
  out += '}';
  return out;
}

CommandOutcome cmd_recover_with_code(VaultState& state, CommandArgs& args) {
  return null_or_message(recover_with_code(state, args.text(arg::code), args.text(arg::new_key)));
}

CommandOutcome cmd_save_recovery_code(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(save_recovery_code(vault, args.text(arg::code), args.text(arg::dest).str()));
}

}  // namespace mv::app
