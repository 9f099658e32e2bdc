/*
 * Runs a list of commands in one runner with the fault shim preloaded, then reads the shim's log
 * to tell which steps happened and whether the chosen one was hit. The shim is steered only
 * through environment variables, and its log lies in a separate temporary folder.
 */
#include "support/fault_run.h"

#include <fstream>
#include <map>
#include <sstream>

#include "base/messages.h"
#include "support/temp_dir.h"
#include "support/test_layers.h"

namespace mv::test {

FaultOutcome run_with_fault(const std::filesystem::path& home, long fail_at,
                            const std::vector<std::pair<std::string, nlohmann::json>>& calls,
                            const std::vector<std::pair<std::string, std::string>>& more_env) {
  TempDir logs;
  const auto log = logs / "steps.log";
  FaultOutcome outcome;
  {
    std::map<std::string, std::string> env{{"LD_PRELOAD", MV_FAULT_SHIM_PATH},
                                           {"MV_FAULT_ROOT", home.string()},
                                           {"MV_FAULT_AT", std::to_string(fail_at)},
                                           {"MV_FAULT_LOG", log.string()}};
    // insert keeps existing entries, so `more_env` can add settings but not replace the four
    // above.
    env.insert(more_env.begin(), more_env.end());
    Runner runner(home, std::move(env));
    for (const auto& [cmd, args] : calls) outcome.answers.push_back(runner.call(cmd, args));
    // The runner is finished and its scope left before the log is read.
    runner.finish();
  }
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    FaultPoint point;
    fields >> point.number >> point.step;
    // The path is the rest of the line, so spaces in it survive: "7 rename /tmp/a b" gives 7,
    // "rename" and "/tmp/a b".
    std::getline(fields >> std::ws, point.path);
    // Refused threads are only counted; they are not among the steps and cannot match `fail_at`.
    if (point.step == "thread") {
      ++outcome.threads_refused;
      continue;
    }
    if (point.number == fail_at) {
      outcome.fault_hit = true;
      // Copied here because the point is moved into `steps` below.
      outcome.failed = point;
    }
    outcome.steps.push_back(std::move(point));
  }
  return outcome;
}

bool is_catalogue_message(const std::string& text) {
  for (const auto& entry : msg::catalogue)
    if (entry.text == text) return true;
  return false;
}

}  // namespace mv::test
