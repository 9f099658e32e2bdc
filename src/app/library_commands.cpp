// list_files, create_folder, rename_folder, delete_folder and move_items.
#include "app/command_bodies.h"
#include "app/layer.h"
#include "base/messages.h"
#include "library/folders.h"
#include "library/listing.h"
#include "library/move.h"

namespace mv::app {

DeferredOutcome cmd_list_files(VaultState& state, CommandArgs&) {
  if (!state.unlocked) return std::unexpected(Message(msg::locked));
  return [listing = copy_listing(state.unlocked->index)] { return write_listing(listing); };
}

CommandOutcome cmd_create_folder(VaultState& state, CommandArgs& args) {
  auto folder = create_folder(state, args.text(0).view(), args.optional_text(1));
  if (!folder) return std::unexpected(folder.error());
  JsonText out;
  append_folder_object(out, *folder);
  return out;
}

CommandOutcome cmd_rename_folder(VaultState& state, CommandArgs& args) {
  return null_or_message(rename_folder(state, args.text(0).view(), args.text(1).view()));
}

CommandOutcome cmd_delete_folder(VaultState& state, CommandArgs& args) {
  return null_or_message(delete_folder(state, args.text(0).view()));
}

CommandOutcome cmd_move_items(VaultState& state, CommandArgs& args) {
  return null_or_message(move_items(state, args.text_list(0), args.text_list(1), args.optional_text(2)));
}

}  // namespace mv::app
