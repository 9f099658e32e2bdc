// Commands whose bodies are not part of this build yet. They answer with a
// plain-English text, never one of the user-facing messages.
#include "main/command_bodies.h"

namespace mv {
namespace {

CommandOutcome not_available(std::string_view name) {
  return std::unexpected("command " + std::string(name) + " is not available in this build");
}

}  // namespace

CommandOutcome cmd_thumbnail(VaultState&, CommandArgs&) { return not_available("thumbnail"); }
CommandOutcome cmd_preview(VaultState&, CommandArgs&) { return not_available("preview"); }

}  // namespace mv
