#include "app/dispatcher.h"

#include "app/command_table.h"
#include "app/layer.h"
#include "base/messages.h"
#include "library/vault_state.h"
#include "platform/stack_scrub.h"

namespace mv::app {

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

// What a thread list shows for the threads that run commands.
constexpr const char* kWorkerName = "mv-command";

Dispatcher::Dispatcher(AppState& app, std::size_t workers)
    : app_(app), locking_pool_(workers, kWorkerName), lock_free_pool_(1, kWorkerName) {}

CommandOutcome Dispatcher::run(std::string_view name, nlohmann::json& args, Watch watch) {
  // An exception from a library (an allocation that failed, above all) must not
  // end the process while a master key is in memory and copies are open: the
  // command fails like any other, and the lock guards below are released.
  try {
    return run_body(name, args, watch);
  } catch (...) {
    return fail(msg::io);
  }
}

namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

DeferredOutcome written_now(CommandOutcome outcome) {
  auto written = MV_TRY(std::move(outcome));
  return [json = std::move(written)]() mutable { return std::move(json); };
}

// What runs under the lock: the argument checks that need no key, then
// "locked" for a command that needs the vault, then the body. What a reading
// body writes runs later, after the lock is released.
DeferredOutcome run_guarded(const CommandSpec& command, VaultState& state, CommandArgs& args, Watch& watch) {
  if (command.precheck != nullptr) {
    MV_TRY(command.precheck(state, args));
  }
  auto needing_vault = [&](auto body) -> DeferredOutcome {
    auto vault = open_vault(state);
    if (!vault) return std::unexpected(Message(msg::locked));
    return body(*vault);
  };
  return std::visit(Overloaded{
                        [&](CommandSpec::StateBody body) { return written_now(body(state, args)); },
                        [&](CommandSpec::WatchedStateBody body) { return written_now(body(state, args, watch)); },
                        [&](CommandSpec::VaultBody body) {
                          return needing_vault([&](OpenVault& vault) { return written_now(body(vault, args, watch)); });
                        },
                        [&](CommandSpec::ReadingBody body) {
                          return needing_vault([&](OpenVault& vault) { return body(vault, args, watch); });
                        },
                    },
                    command.body);
}

}  // namespace

CommandOutcome Dispatcher::run_body(std::string_view name, nlohmann::json& args, Watch& watch) {
  const CommandSpec* command = find_command(name);
  if (command == nullptr) return fail(unknown_command_text(name));
  auto decoded = MV_TRY(CommandArgs::decode(command->name, command->args(), args));
  DeferredOutcome writer;
  if (command->waits_for_lock()) {
    std::lock_guard lock(app_.mutex);
    writer = run_guarded(*command, app_.state, decoded, watch);
  } else {
    writer = run_guarded(*command, app_.state, decoded, watch);
  }
  return MV_TRY(std::move(writer))();
}

void Dispatcher::submit(std::string_view name, nlohmann::json args, Done done, Watch::Report report) {
  const CommandSpec* command = find_command(name);
  if (command == nullptr) {
    done(fail(unknown_command_text(name)));
    return;
  }
  // Watched from now: a cancel sent while the command waits for a worker or
  // for the lock stops it too.
  Watch watch(std::move(report), app_.state.cancels);
  auto task = [this, command, args = std::move(args), done = std::move(done), watch = std::move(watch)]() mutable {
    CommandOutcome outcome = run(command->name, args, std::move(watch));
    scrub_stack_below();  // the body's dead frames may still hold keys or plaintext
    try {
      done(std::move(outcome));
    } catch (...) {
      // The caller's delivery failed; the worker lives on for the next command.
    }
  };
  (command->waits_for_lock() ? locking_pool_ : lock_free_pool_).submit(std::move(task));
}

}  // namespace mv::app
