/*
 * Ties each command name to its arguments, traits, body and optional early check in one constant
 * table, and answers lookups from it. The dispatcher finds a row by name, decodes the call by the
 * row's argument list, picks a thread pool and the lock by its traits, then runs the early check
 * and the body. Rows are handed out as pointers and spans into the table, which queued tasks and
 * decoded arguments keep using, so the table must stay unchanged for the whole run.
 */
#include "app/command_table.h"

#include <algorithm>

#include "app/command_arguments.h"
#include "app/command_bodies.h"
#include "app/layer.h"
#include "base/json_writer.h"

namespace mv::app {
namespace {

constexpr CommandTraits kWaits{};
constexpr CommandTraits kOpensWithKey{.opens_with_key = true};
constexpr CommandTraits kLocks{.locks = true};
// Such a body runs beside whichever command holds the lock, so it must not touch state that the
// lock guards.
constexpr CommandTraits kNeverWaits{.never_waits = true};

// The body's signature picks the variant alternative, and with it whether a locked vault is
// refused before the body runs: one taking OpenVault& is, one taking VaultState& is not. The size
// must equal the number of rows, since a spare one would have an empty name and a null body that
// find_command("") returns. An argument list holds at most three, as move_items has.
const std::array<CommandSpec, 30> kCommands{{
    {"status", takes(), kWaits, cmd_status},
    {"create_vault", takes(arg::key), kOpensWithKey, cmd_create_vault},
    {"unlock", takes(arg::key), kOpensWithKey, cmd_unlock},
    {"lock", takes(), kLocks, cmd_lock},
    {"list_files", takes(), kWaits, cmd_list_files},
    {"inspect_path", takes(arg::path), kWaits, cmd_inspect_path},
    {"hide_file", takes(arg::path, arg::folder), kWaits, cmd_hide_file},
    {"open_file", takes(arg::id), kWaits, cmd_open_file},
    {"restore_file", takes(arg::id, arg::dest), kWaits, cmd_restore_file, check_destination},
    {"open_support", takes(), kNeverWaits, cmd_open_support},
    {"create_folder", takes(arg::name, arg::parent), kWaits, cmd_create_folder, check_folder_name},
    {"rename_folder", takes(arg::id, arg::name), kWaits, cmd_rename_folder, check_folder_name},
    {"delete_folder", takes(arg::id), kWaits, cmd_delete_folder},
    {"move_items", takes(arg::files, arg::folders, arg::target), kWaits, cmd_move_items},
    {"thumbnail", takes(arg::id), kWaits, cmd_thumbnail},
    {"preview", takes(arg::id), kWaits, cmd_preview},
    {"cancel", takes(), kNeverWaits, cmd_cancel},
    {"change_key", takes(arg::old_key, arg::new_key), kWaits, cmd_change_key},
    {"check_vault", takes(), kWaits, cmd_check_vault},
    {"remove_stray_file", takes(arg::file), kWaits, cmd_remove_stray_file},
    {"remove_thumbnail", takes(arg::id), kWaits, cmd_remove_thumbnail},
    {"forget_entry", takes(arg::id), kWaits, cmd_forget_entry},
    {"export_header", takes(arg::dest), kWaits, cmd_export_header, check_destination},
    {"create_recovery_key", takes(), kWaits, cmd_create_recovery_key},
    {"save_recovery_code", takes(arg::code, arg::dest), kWaits, cmd_save_recovery_code, check_destination},
    {"remove_recovery_key", takes(), kWaits, cmd_remove_recovery_key},
    {"recovery_key_status", takes(), kWaits, cmd_recovery_key_status},
    {"recover_with_code", takes(arg::code, arg::new_key), kOpensWithKey, cmd_recover_with_code},
    {"backup_vault", takes(arg::dest, arg::verify), kWaits, cmd_backup_vault, check_backup_folder},
    {"restore_vault", takes(arg::source, arg::key), kOpensWithKey, cmd_restore_vault},
}};

}  // namespace

const CommandSpec* find_command(std::string_view name) {
  const auto it =
      std::find_if(kCommands.begin(), kCommands.end(), [&](const CommandSpec& c) { return c.name == name; });
  return it == kCommands.end() ? nullptr : &*it;
}

std::span<const CommandSpec> all_commands() { return kCommands; }

// True as soon as one row takes a path argument of this name: "dest" matches through restore_file,
// while "file" is false because its spec leaves is_path unset.
bool is_path_argument(std::string_view name) {
  return std::ranges::any_of(kCommands, [&](const CommandSpec& command) {
    return std::ranges::any_of(command.args(), [&](const ArgSpec& arg) { return arg.name == name && arg.is_path; });
  });
}

CommandOutcome json_string(std::string_view text) {
  JsonText out;
  json_out::string(out, text);
  return out;
}

}  // namespace mv::app
