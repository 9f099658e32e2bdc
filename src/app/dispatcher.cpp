#include "app/dispatcher.h"

#include "app/command_table.h"
#include "app/layer.h"
#include "base/messages.h"
#include "platform/stack_scrub.h"

namespace mv::app {

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

Dispatcher::Dispatcher(AppState& app, std::size_t workers) : app_(app), locking_pool_(workers), lock_free_pool_(1) {}

CommandOutcome Dispatcher::run(std::string_view name, nlohmann::json& args) {
  // An exception from a library (an allocation that failed, above all) must not
  // end the process while a master key is in memory and copies are open: the
  // command fails like any other, and the lock guards below are released.
  try {
    return run_body(name, args);
  } catch (...) {
    return std::unexpected(std::string(msg::io));
  }
}

CommandOutcome Dispatcher::run_body(std::string_view name, nlohmann::json& args) {
  const CommandSpec* command = find_command(name);
  if (command == nullptr) return std::unexpected(unknown_command_text(name));
  auto decoded = CommandArgs::decode(command->name, command->args(), args);
  if (!decoded) return std::unexpected(decoded.error());
  if (const auto* reading = std::get_if<CommandSpec::ReadingBody>(&command->body)) {
    DeferredOutcome writer;
    {
      std::lock_guard lock(app_.mutex);
      writer = (*reading)(app_.state, *decoded);
    }
    if (!writer) return std::unexpected(writer.error());
    return (*writer)();
  }
  const auto body = std::get<CommandSpec::Body>(command->body);
  if (!command->takes_lock) return body(app_.state, *decoded);
  std::lock_guard lock(app_.mutex);
  return body(app_.state, *decoded);
}

void Dispatcher::submit(std::string_view name, nlohmann::json args, Done done) {
  const CommandSpec* command = find_command(name);
  if (command == nullptr) {
    done(std::unexpected(unknown_command_text(name)));
    return;
  }
  auto task = [this, command, args = std::move(args), done = std::move(done)]() mutable {
    CommandOutcome outcome = run(command->name, args);
    scrub_stack_below();  // the body's dead frames may still hold keys or plaintext
    try {
      done(std::move(outcome));
    } catch (...) {
      // The caller's delivery failed; the worker lives on for the next command.
    }
  };
  (command->takes_lock ? locking_pool_ : lock_free_pool_).submit(std::move(task));
}

}  // namespace mv::app
