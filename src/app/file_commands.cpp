// inspect_path, hide_file, restore_file and open_file.
#include <utility>

#include "app/command_arguments.h"
#include "app/command_bodies.h"
#include "app/layer.h"
#include "base/json_writer.h"
#include "library/hide.h"
#include "library/open.h"
#include "library/restore.h"
#include "platform/launcher.h"

namespace mv::app {

// Answers an object with the name and size that validate_source found; a refused path ends here
// with its message.
CommandOutcome cmd_inspect_path(OpenVault& vault, CommandArgs& args, Watch&) {
  auto source = MV_TRY(validate_source(vault, args.text(arg::path).str()));
  JsonText out = "{";
  json_out::key(out, "name");
  json_out::string(out, source.name);
  out += ',';
  json_out::key(out, "size");
  json_out::number(out, source.size);
  out += '}';
  return out;
}

// Passes on hide_file's own answer instead of null. The watch is moved from, so nothing after the
// body may use it.
CommandOutcome cmd_hide_file(OpenVault& vault, CommandArgs& args, Watch& watch) {
  return hide_file(vault, args.text(arg::path).str(), args.optional_text(arg::folder), std::move(watch));
}

CommandOutcome cmd_restore_file(OpenVault& vault, CommandArgs& args, Watch& watch) {
  return null_or_message(restore_file(vault, args.text(arg::id).view(), args.text(arg::dest).str(), std::move(watch)));
}

// The lambda lets open_file start the default program on the copy whose path it supplies.
CommandOutcome cmd_open_file(OpenVault& vault, CommandArgs& args, Watch& watch) {
  return null_or_message(open_file(
      vault, args.text(arg::id).view(), [](const std::filesystem::path& copy) { return launch_default_for_file(copy); },
      std::move(watch)));
}

// Runs before the vault is known to be open, so it uses just the two folders in the state, and a
// bad destination is reported even while locked.
Status check_destination(const VaultState& state, CommandArgs& args) {
  return check_restore_destination(args.text(arg::dest).str(), state.vault_dir, state.temp_dir);
}

}  // namespace mv::app
