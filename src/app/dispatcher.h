#pragma once
// Runs page calls by name as tasks on worker threads, each body under the one
// AppState lock. Shared by the window and the headless runner.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/command_outcome.h"
#include "app/layer.h"
#include "app/thread_pool.h"
#include "library/watch.h"

namespace mv::app {

class Dispatcher {
 public:
  using Done = std::function<void(CommandOutcome)>;

  explicit Dispatcher(AppState& app, std::size_t workers = 4);

  // Returns at once; `done` runs on a worker thread with the outcome. An unknown
  // name is refused at once with a plain-English text, on the caller's thread.
  // `report` hears of the command's progress (on the worker thread); a cancel
  // sent after this call reaches the command.
  void submit(std::string_view name, nlohmann::json args, Done done, Watch::Report report = {});

  // The same on the calling thread.
  CommandOutcome run(std::string_view name, nlohmann::json& args, Watch watch = {});

 private:
  CommandOutcome run_body(std::string_view name, nlohmann::json& args, Watch& watch);

  AppState& app_;
  ThreadPool locking_pool_;
  // Commands that take no lock get their own thread, so they never queue
  // behind workers that are all waiting for the lock.
  ThreadPool lock_free_pool_;
};

std::string unknown_command_text(std::string_view name);

}  // namespace mv::app
