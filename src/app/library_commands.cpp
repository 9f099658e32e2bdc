// list_files, create_folder, rename_folder, delete_folder and move_items.
#include "app/command_bodies.h"
#include "app/layer.h"
#include "library/folders.h"
#include "library/listing.h"
#include "library/move.h"

namespace mv::app {

DeferredOutcome cmd_list_files(OpenVault& vault, CommandArgs&, Watch&) {
  return [listing = copy_listing(vault.unlocked.index)] { return write_listing(listing); };
}

CommandOutcome cmd_create_folder(OpenVault& vault, CommandArgs& args, Watch&) {
  auto folder = create_folder(vault, args.text(0).view(), args.optional_text(1));
  if (!folder) return std::unexpected(folder.error());
  JsonText out;
  append_folder_object(out, *folder);
  return out;
}

CommandOutcome cmd_rename_folder(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(rename_folder(vault, args.text(0).view(), args.text(1).view()));
}

CommandOutcome cmd_delete_folder(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(delete_folder(vault, args.text(0).view()));
}

CommandOutcome cmd_move_items(OpenVault& vault, CommandArgs& args, Watch&) {
  return null_or_message(move_items(vault, args.text_list(0), args.text_list(1), args.optional_text(2)));
}

namespace {

Status valid_folder_name(std::string_view name) {
  if (auto valid = validate_folder_name(name); !valid) return std::unexpected(valid.error());
  return {};
}

}  // namespace

Status check_new_folder_name(const VaultState&, CommandArgs& args) { return valid_folder_name(args.text(0).view()); }

Status check_renamed_folder_name(const VaultState&, CommandArgs& args) {
  return valid_folder_name(args.text(1).view());
}

}  // namespace mv::app
