#pragma once
// Runs commands in marrowvale-cmd with the fault shim preloaded, so that the
// N-th file-system step below the test's folder fails.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/runner.h"
#include "support/test_layers.h"

namespace mv::test {

struct FaultPoint {
  long number = 0;
  std::string step;  // open, write, fsync, rename, unlink, mkdir
  std::string path;
};

struct FaultOutcome {
  std::vector<Answer> answers;    // one per call, in order
  std::vector<FaultPoint> steps;  // every counted step of the run
  long threads_refused = 0;       // with MV_FAULT_NO_THREADS_AFTER
  bool fault_hit = false;         // the chosen step existed and failed
  FaultPoint failed;              // that step
};

// `home` is the test's folder (vault, runtime folder and user files live below it).
// Calls run in one process; the step numbered `fail_at` fails (0: none fails).
// `more_env` adds settings of the shim (MV_FAULT_NO_THREADS_AFTER).
FaultOutcome run_with_fault(const std::filesystem::path& home, long fail_at,
                            const std::vector<std::pair<std::string, nlohmann::json>>& calls,
                            const std::vector<std::pair<std::string, std::string>>& more_env = {});

// True when the message is one of the backend's user-facing texts.
bool is_catalogue_message(const std::string& text);

}  // namespace mv::test
