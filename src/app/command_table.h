#pragma once
// The commands: names, arguments, bodies, and what the front ends must know
// of each. It is the one list of them: the window's host and the runner read
// these traits rather than compare names.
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

struct CommandTraits {
  // Opens the vault with the key it is given (create_vault, unlock): a host
  // that replaces the page after a lock must not replace one that sent a key.
  bool opens_with_key = false;
  // Locks the vault: the page that saw it unlocked is to be replaced.
  bool locks = false;
  // Runs at once, without the AppState lock and on a thread of its own, so
  // that it never queues behind the command holding the lock.
  bool never_waits = false;
};

// A command's arguments, in the order they are decoded (and so the order
// in which a faulty call hears of them).
struct ArgList {
  std::array<ArgSpec, 3> specs{};
  std::size_t count = 0;
};

template <class... Args>
constexpr ArgList takes(const Args&... args) {
  return {{args...}, sizeof...(args)};
}

struct CommandSpec {
  std::string_view name;
  ArgList arg_list;
  CommandTraits traits;
  // The lifecycle commands see the whole state, locked or not.
  using StateBody = CommandOutcome (*)(VaultState& state, CommandArgs& args);
  // The same for long work that reports progress and stops on a cancel.
  using WatchedStateBody = CommandOutcome (*)(VaultState& state, CommandArgs& args, Watch& watch);
  // The others need the vault unlocked: while it is locked the dispatcher
  // answers "locked" for them, and otherwise hands them the open vault.
  // The watch carries the command's progress reports and hears of a cancel.
  using VaultBody = CommandOutcome (*)(OpenVault& vault, CommandArgs& args, Watch& watch);
  // Holds the lock only while it copies; its writer runs after the release.
  using ReadingBody = DeferredOutcome (*)(OpenVault& vault, CommandArgs& args, Watch& watch);
  std::variant<StateBody, WatchedStateBody, VaultBody, ReadingBody> body;
  // Checks of the arguments that need no key and so come before "locked".
  using Precheck = Status (*)(const VaultState& state, CommandArgs& args);
  Precheck precheck = nullptr;

  std::span<const ArgSpec> args() const { return {arg_list.specs.data(), arg_list.count}; }
  bool waits_for_lock() const { return !traits.never_waits; }
};

// Nothing when the name is not one of the commands (exact, case-sensitive).
const CommandSpec* find_command(std::string_view name);

std::span<const CommandSpec> all_commands();

// Whether an argument of this name names a file on disk. One name means one
// thing in every command, so the name alone tells.
bool is_path_argument(std::string_view name);

}  // namespace mv::app
