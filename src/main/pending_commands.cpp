// Commands whose bodies are not part of this build yet. They answer with a
// plain-English text, never one of the user-facing messages.
#include "main/command_bodies.h"

namespace mv {
namespace {

CommandOutcome not_available(std::string_view name) {
  return std::unexpected("command " + std::string(name) + " is not available in this build");
}

}  // namespace

CommandOutcome cmd_inspect_path(VaultState&, CommandArgs&) { return not_available("inspect_path"); }
CommandOutcome cmd_hide_file(VaultState&, CommandArgs&) { return not_available("hide_file"); }
CommandOutcome cmd_open_file(VaultState&, CommandArgs&) { return not_available("open_file"); }
CommandOutcome cmd_restore_file(VaultState&, CommandArgs&) { return not_available("restore_file"); }
CommandOutcome cmd_thumbnail(VaultState&, CommandArgs&) { return not_available("thumbnail"); }
CommandOutcome cmd_preview(VaultState&, CommandArgs&) { return not_available("preview"); }

}  // namespace mv
