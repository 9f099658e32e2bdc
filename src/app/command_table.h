#pragma once
// The commands: names, arguments and bodies.
#include <array>
#include <span>
#include <string_view>
#include <variant>

#include "app/command_args.h"
#include "app/command_outcome.h"
#include "app/layer.h"
#include "library/vault_state.h"
#include "library/watch.h"

namespace mv::app {

struct CommandSpec {
  std::string_view name;
  std::array<ArgSpec, 3> arg_storage;
  std::size_t arg_count;
  // Every body but open_support runs with the AppState lock held.
  bool takes_lock;
  // The lifecycle commands see the whole state, locked or not.
  using StateBody = CommandOutcome (*)(VaultState& state, CommandArgs& args);
  // The others need the vault unlocked: while it is locked the dispatcher
  // answers "locked" for them, and otherwise hands them the open vault.
  // The watch carries the command's progress reports and hears of a cancel.
  using VaultBody = CommandOutcome (*)(OpenVault& vault, CommandArgs& args, Watch& watch);
  // Holds the lock only while it copies; its writer runs after the release.
  using ReadingBody = DeferredOutcome (*)(OpenVault& vault, CommandArgs& args, Watch& watch);
  std::variant<StateBody, VaultBody, ReadingBody> body;
  // Checks of the arguments that need no key and so come before "locked".
  using Precheck = Status (*)(const VaultState& state, CommandArgs& args);
  Precheck precheck = nullptr;

  std::span<const ArgSpec> args() const { return {arg_storage.data(), arg_count}; }
};

// Nothing when the name is not one of the commands (exact, case-sensitive).
const CommandSpec* find_command(std::string_view name);

std::span<const CommandSpec> all_commands();

}  // namespace mv::app
