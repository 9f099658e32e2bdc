// change_key, check_vault, its repairs, and export_header: looking after a vault.
#include "app/command_bodies.h"
#include "app/layer.h"
#include "library/header_copy.h"
#include "library/health.h"
#include "library/key_change.h"
#include "library/restore.h"

namespace mv::app {

CommandOutcome cmd_change_key(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(change_key(vault, args.text(0), args.text(1)));
}

CommandOutcome cmd_check_vault(OpenVault& vault, CommandArgs&, Watch& watch) {
  auto report = check_vault(vault, std::move(watch));
  if (!report) return std::unexpected(report.error());
  return health_report_json(*report);
}

CommandOutcome cmd_remove_stray_file(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(remove_stray_file(vault, args.text(0).view()));
}

CommandOutcome cmd_remove_thumbnail(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(remove_thumbnail(vault, args.text(0).view()));
}

CommandOutcome cmd_forget_entry(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(forget_entry(vault, args.text(0).view()));
}

CommandOutcome cmd_export_header(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(export_header(vault, args.text(0).str()));
}

Status check_export_args(const VaultState& state, CommandArgs& args) {
  return check_restore_destination(args.text(0).str(), state.vault_dir, state.temp_dir);
}

}  // namespace mv::app
