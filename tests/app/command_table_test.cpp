// The command table is what the host and the runner read instead of command
// names, so what they rely on must hold for every row, the next one added too.
#include "app/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/command_arguments.h"
#include "app/layer.h"

namespace mv::app {
namespace {

// The host turns stand-ins back into paths by an argument's name alone: a
// name that named a file in one command and a folder's name or a key in
// another would have the user's text rewritten.
TEST(CommandTable, AnArgumentNameMeansOneThingInEveryCommand) {
  std::map<std::string, ArgSpec, std::less<>> seen;
  for (const CommandSpec& command : all_commands()) {
    SCOPED_TRACE(std::string(command.name));
    std::map<std::string_view, int> in_this_command;
    for (const ArgSpec& arg : command.args()) {
      EXPECT_EQ(++in_this_command[arg.name], 1) << arg.name;
      const auto [first, inserted] = seen.emplace(std::string(arg.name), arg);
      EXPECT_TRUE(first->second == arg) << arg.name;
      EXPECT_EQ(is_path_argument(arg.name), arg.is_path) << arg.name;
    }
  }
  EXPECT_FALSE(is_path_argument("no_such_argument"));
}

TEST(CommandArgs, EachArgumentIsReadByItsNameWhateverItsPlace) {
  const ArgList list = takes(arg::id, arg::dest, arg::target);
  const std::span<const ArgSpec> specs(list.specs.data(), list.count);
  nlohmann::json json = {{"target", nullptr}, {"dest", "/home/ana/out.jpg"}, {"id", "abc"}};
  auto args = CommandArgs::decode("restore_file", specs, json);
  ASSERT_TRUE(args) << args.error();
  EXPECT_EQ(args->text(arg::dest).str(), "/home/ana/out.jpg");
  EXPECT_EQ(args->text(arg::id).str(), "abc");
  EXPECT_FALSE(args->optional_text(arg::target).has_value());
  // One the command does not take, or one read as another kind, is a fault of
  // the body, never another argument's value.
  EXPECT_THROW(args->text(arg::path), std::out_of_range);
  EXPECT_THROW(args->text(ArgSpec{"dest", ArgType::text}), std::out_of_range);  // not the path argument
  EXPECT_THROW(args->text_list(arg::id), std::bad_variant_access);
}

}  // namespace
}  // namespace mv::app
