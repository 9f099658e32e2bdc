// list_files, create_folder, rename_folder, delete_folder and move_items.
#include "app/command_arguments.h"
#include "app/command_bodies.h"
#include "app/layer.h"
#include "library/listing.h"
#include "library/move.h"
#include "library/virtual_folders.h"

namespace mv::app {

// The capture copies the listing while the lock is still held; the writer runs after the release
// and must work from that copy alone, never from the vault.
DeferredOutcome cmd_list_files(OpenVault& vault, CommandArgs&, Watch&) {
  return [listing = copy_listing(vault.unlocked.index)] { return write_listing(listing); };
}

// Answers the new folder as an object, not null. An absent or null parent arrives as an empty
// optional.
CommandOutcome cmd_create_folder(OpenVault& vault, CommandArgs& args, Watch&) {
  auto folder = MV_TRY(create_folder(vault, args.text(arg::name).view(), args.optional_text(arg::parent)));
  JsonText out;
  append_folder_object(out, folder);
  return out;
}

CommandOutcome cmd_rename_folder(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(rename_folder(vault, args.text(arg::id).view(), args.text(arg::name).view()));
}

CommandOutcome cmd_delete_folder(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(delete_folder(vault, args.text(arg::id).view()));
}

// Files and folders go in one call with a shared target, which is empty when absent or null.
CommandOutcome cmd_move_items(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(
      move_items(vault, args.text_list(arg::files), args.text_list(arg::folders), args.optional_text(arg::target)));
}

// Serves create_folder and rename_folder, so a bad name is reported before "locked"; the body then
// reads the same argument again.
Status check_folder_name(const VaultState&, CommandArgs& args) {
  MV_TRY(validate_folder_name(args.text(arg::name).view()));
  return {};
}

}  // namespace mv::app
