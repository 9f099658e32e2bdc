/*
 * Runs a list of calls again and again on fresh copies of one vault, with a different file-system
 * failure each time. One sweep fails a single numbered step per run; the other first records a
 * clean run, then fails all fsyncs from a chosen one on. Both judge the call at index target and
 * hand the run to the caller's check while its folder still exists.
 */
#include "support/step_faults.h"

#include <gtest/gtest.h>

#include "support/vault_copy.h"

namespace mv::test {

StepSweep fail_each_step_once(const TempDir& templ, const Calls& calls, std::size_t target, const CheckRun& check) {
  StepSweep sweep;
  // Steps count from 1. If the calls take 12 steps, run 13 meets no fault and ends the sweep.
  for (long at = 1;; ++at) {
    TempDir home;
    copy_vault_data(templ, home);
    const auto run = run_with_fault(home.path(), at, calls);
    if (!run.fault_hit) {
      EXPECT_TRUE(run.answers[target].ok) << "with no failure " << calls[target].first << " succeeds";
      break;
    }
    SCOPED_TRACE(testing::Message() << "failing " << run.failed.step << " " << run.failed.path);
    bool before_target = false;
    // Only a refused earlier call rules the run out; if the earlier calls took the fault and still
    // answered ok, the run is checked.
    for (std::size_t i = 0; i < target; ++i) before_target = before_target || !run.answers[i].ok;
    if (before_target) continue;  // the fault fell in a call before the one under test
    if (!run.answers[target].ok) {
      ++sweep.refused;
      EXPECT_TRUE(is_catalogue_message(run.answers[target].message())) << run.answers[target].message();
      // The folder's path ends in "vault"; the transient file's ends in "vault.tmp" and does not
      // match.
      if (run.failed.step == "fsync" && run.failed.path.ends_with("vault")) sweep.folder_sync_refused = true;
    }
    check(run, home.path());
  }
  return sweep;
}

void fail_syncs_from_each(const TempDir& templ, const Calls& calls, std::size_t target,
                          const std::function<void(const FaultOutcome& run, const std::filesystem::path& home,
                                                   std::size_t from_nth)>& check) {
  std::vector<long> fsyncs;
  {
    TempDir home;
    copy_vault_data(templ, home);
    const auto clean = run_with_fault(home.path(), 0, calls);
    ASSERT_TRUE(clean.answers[target].ok) << clean.answers[target].message();
    for (const auto& point : clean.steps) {
      if (point.step != "fsync") continue;
      // Skips fsyncs before the first one of vault.tmp and keeps all later ones, whatever their
      // path: steps 3 (another file), 7 (vault.tmp) and 9 (the folder) give {7, 9}.
      if (fsyncs.empty() && !point.path.ends_with("vault.tmp")) continue;
      fsyncs.push_back(point.number);
    }
  }
  ASSERT_GE(fsyncs.size(), 2u) << "the transient header and its folder are synced";
  for (std::size_t nth = 0; nth < fsyncs.size(); ++nth) {
    SCOPED_TRACE(testing::Message() << "every fsync from step " << fsyncs[nth] << " fails");
    TempDir home;
    copy_vault_data(templ, home);
    // Step 0 asks for no single failure; the variable alone sets where the failing starts, by the
    // clean run's numbering.
    const auto run = run_with_fault(home.path(), 0, calls, {{"MV_FAULT_FSYNC_FROM", std::to_string(fsyncs[nth])}});
    for (std::size_t i = 0; i < target; ++i) ASSERT_TRUE(run.answers[i].ok) << run.answers[i].message();
    // The target may also succeed despite the failed syncs; check decides what that has to mean.
    if (!run.answers[target].ok) {
      EXPECT_TRUE(is_catalogue_message(run.answers[target].message())) << run.answers[target].message();
    }
    check(run, home.path(), nth);
  }
}

}  // namespace mv::test
