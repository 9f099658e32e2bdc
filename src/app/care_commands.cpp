// change_key, check_vault, its repairs, and export_header: looking after a vault.
#include "app/command_arguments.h"
#include "app/command_bodies.h"
#include "app/layer.h"
#include "library/header_copy.h"
#include "library/health.h"
#include "library/key_change.h"
#include "library/restore.h"

namespace mv::app {

// The two keys are passed on as args holds them, without the str() or view() that the path, name
// and id arguments here go through.
CommandOutcome cmd_change_key(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(change_key(vault, args.text(arg::old_key), args.text(arg::new_key)));
}

// The watch is handed over by move, so a caller must not count on it after this call. A check that
// fails returns its error through MV_TRY, and health_report_json sees only a finished report.
CommandOutcome cmd_check_vault(OpenVault& vault, CommandArgs&, Watch& watch) {
  auto report = MV_TRY(check_vault(vault, std::move(watch)));
  return health_report_json(report);
}

// The name goes on as a view, not a copy, so the text behind it must stay alive until
// remove_stray_file returns.
CommandOutcome cmd_remove_stray_file(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(remove_stray_file(vault, args.text(arg::file).view()));
}

CommandOutcome cmd_remove_thumbnail(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(remove_thumbnail(vault, args.text(arg::id).view()));
}

CommandOutcome cmd_forget_entry(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(forget_entry(vault, args.text(arg::id).view()));
}

CommandOutcome cmd_export_header(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(export_header(vault, args.text(arg::dest).str()));
}

}  // namespace mv::app
