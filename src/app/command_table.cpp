#include "app/command_table.h"

#include <algorithm>

#include "app/command_bodies.h"
#include "app/layer.h"
#include "base/json_writer.h"

namespace mv::app {
namespace {

constexpr ArgType kText = ArgType::text;
constexpr ArgType kTextOrNull = ArgType::text_or_null;
constexpr ArgType kTextList = ArgType::text_list;

const std::array<CommandSpec, 23> kCommands{{
    {"status", {}, 0, true, cmd_status},
    {"create_vault", {{{"key", kText}}}, 1, true, cmd_create_vault},
    {"unlock", {{{"key", kText}}}, 1, true, cmd_unlock},
    {"lock", {}, 0, true, cmd_lock},
    {"list_files", {}, 0, true, cmd_list_files},
    {"inspect_path", {{{"path", kText}}}, 1, true, cmd_inspect_path},
    {"hide_file", {{{"path", kText}, {"folder", kTextOrNull}}}, 2, true, cmd_hide_file},
    {"open_file", {{{"id", kText}}}, 1, true, cmd_open_file},
    {"restore_file", {{{"id", kText}, {"dest", kText}}}, 2, true, cmd_restore_file, check_restore_args},
    {"open_support", {}, 0, false, cmd_open_support},
    {"create_folder", {{{"name", kText}, {"parent", kTextOrNull}}}, 2, true, cmd_create_folder, check_new_folder_name},
    {"rename_folder", {{{"id", kText}, {"name", kText}}}, 2, true, cmd_rename_folder, check_renamed_folder_name},
    {"delete_folder", {{{"id", kText}}}, 1, true, cmd_delete_folder},
    {"move_items", {{{"files", kTextList}, {"folders", kTextList}, {"target", kTextOrNull}}}, 3, true, cmd_move_items},
    {"thumbnail", {{{"id", kText}}}, 1, true, cmd_thumbnail},
    {"preview", {{{"id", kText}}}, 1, true, cmd_preview},
    {"cancel", {}, 0, false, cmd_cancel},
    {"change_key", {{{"old", kText}, {"new", kText}}}, 2, true, cmd_change_key},
    {"check_vault", {}, 0, true, cmd_check_vault},
    {"remove_stray_file", {{{"file", kText}}}, 1, true, cmd_remove_stray_file},
    {"remove_thumbnail", {{{"id", kText}}}, 1, true, cmd_remove_thumbnail},
    {"forget_entry", {{{"id", kText}}}, 1, true, cmd_forget_entry},
    {"export_header", {{{"dest", kText}}}, 1, true, cmd_export_header, check_export_args},
}};

}  // namespace

const CommandSpec* find_command(std::string_view name) {
  const auto it =
      std::find_if(kCommands.begin(), kCommands.end(), [&](const CommandSpec& c) { return c.name == name; });
  return it == kCommands.end() ? nullptr : &*it;
}

std::span<const CommandSpec> all_commands() { return kCommands; }

CommandOutcome json_string(std::string_view text) {
  JsonText out;
  json_out::string(out, text);
  return out;
}

}  // namespace mv::app
