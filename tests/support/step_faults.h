#pragma once
// The two fault sweeps that every command replacing a key file runs: each
// file-system step made to fail once, and the disk's syncs made to fail from
// each sync of the replacement on.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/fault_run.h"
#include "support/temp_dir.h"

namespace mv::test {

using Calls = std::vector<std::pair<std::string, nlohmann::json>>;
// Sees one run: its outcome and the folder it ran in, which the caller may
// open again to check what the answers claimed.
using CheckRun = std::function<void(const FaultOutcome& run, const std::filesystem::path& home)>;

struct StepSweep {
  long refused = 0;                  // runs whose target call was refused
  bool folder_sync_refused = false;  // one of them failed the vault folder's fsync
};

// Runs `calls` on a fresh copy of `templ`'s vault once for every file-system
// step, that step made to fail, until a run reaches no fault (its call number
// `target` must then succeed). A run whose fault fell in a call before
// `target` is passed over; every other run goes to `check`, after its refused
// target answer has been checked to be a catalogue text.
StepSweep fail_each_step_once(const TempDir& templ, const Calls& calls, std::size_t target, const CheckRun& check);

// The fsyncs of a clean run of `calls`, from the one of the transient
// "vault.tmp" on, each in turn the first of all fsyncs that fail: `check` sees
// the run and which of those fsyncs it started from (0 the transient file's, 1
// the folder's after the rename). The calls before `target` must succeed, and
// a refused target answer must be a catalogue text.
void fail_syncs_from_each(
    const TempDir& templ, const Calls& calls, std::size_t target,
    const std::function<void(const FaultOutcome& run, const std::filesystem::path& home, std::size_t from_nth)>& check);

}  // namespace mv::test
