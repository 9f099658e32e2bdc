// Kills the runner with SIGKILL at moments spread over a recovery with a code:
// afterwards the old key or the new one opens the vault, never neither, the
// code still opens it, and every file is there.
// MV_CRASH_RUNS sets the number of kills (default below).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "app/layer.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kOld = "crash test key";
constexpr const char* kNew = "the key after the crash";

TEST(CrashSafety, RecoveryKilledAnywhereLeavesOneKeyAndTheCodeWorking) {
  // The seed is fixed, so the same number of kills gives the same shuffled order on each run,
  // while the moments themselves follow the measured length.
  std::mt19937 rng(23);
  test::TempDir templ;
  std::string code;
  {
    test::Runner runner(templ.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
    test::write_text(templ / "a.txt", "first");
    test::write_text(templ / "b.txt", std::string(3 << 20, 'b'));
    for (const char* name : {"a.txt", "b.txt"})
      ASSERT_TRUE(runner.call("hide_file", {{"path", (templ / name).string()}}).ok);
    // The code is made once, in the template, so each copied home below is recovered with this
    // same code.
    const auto created = runner.call("create_recovery_key");
    ASSERT_TRUE(created.ok) << created.message();
    code = created.value.get<std::string>();
  }
  // Each attempt gets its own copy of the data, so what one kill leaves behind can't reach the
  // next. Call it only after the template's runner has gone out of scope.
  auto fresh_home = [&](test::TempDir& home) {
    std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
  };
  std::chrono::microseconds length{};
  {
    test::TempDir home;
    fresh_home(home);
    test::Runner runner(home.path());
    // Waiting for this answer first keeps the runner's start out of the measured time.
    ASSERT_EQ(runner.call("status").value, "locked");
    const auto start = Clock::now();
    ASSERT_TRUE(runner.call("recover_with_code", {{"code", code}, {"new", kNew}}).ok);
    length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  }
  const char* runs_text = std::getenv("MV_CRASH_RUNS");
  // Text that atoi reads as 0 still gives one kill, which also keeps the division by runs valid.
  const int runs = runs_text ? std::max(1, std::atoi(runs_text)) : 24;
  // Evenly over the calibrated length and a little past it, in shuffled order.
  std::vector<std::chrono::microseconds> moments;
  // With a length of 10000 us the span is 12200 us; 24 runs then kill at 0, 508, 1016 and so on up
  // to 11691 us.
  const auto span = length * 6 / 5 + std::chrono::microseconds(200);
  for (int i = 0; i < runs; ++i) moments.push_back(span * i / runs);
  std::shuffle(moments.begin(), moments.end(), rng);

  int old_works = 0, new_works = 0;
  for (const auto moment : moments) {
    SCOPED_TRACE(testing::Message() << "killed at " << moment.count() << " us of " << length.count());
    test::TempDir home;
    fresh_home(home);
    {
      test::Runner runner(home.path());
      runner.send("recover_with_code", {{"code", code}, {"new", kNew}});
      std::this_thread::sleep_for(moment);
      runner.kill();
    }
    test::Runner after(home.path());
    // The old key is tried first and the new one only if it is refused, so each kill adds to
    // exactly one counter.
    if (after.call("unlock", {{"key", kOld}}).ok) {
      ++old_works;
    } else {
      const auto with_new = after.call("unlock", {{"key", kNew}});
      ASSERT_TRUE(with_new.ok) << "neither key opens the vault: " << with_new.message();
      ++new_works;
    }
    const auto listing = after.call("list_files");
    ASSERT_TRUE(listing.ok);
    EXPECT_EQ(listing.value["files"].size(), 2u);
    ASSERT_TRUE(after.call("lock").ok);
    // A third key, so this recovery is a real change whichever key survived the kill.
    const auto by_code = after.call("recover_with_code", {{"code", code}, {"new", "the key after that"}});
    EXPECT_TRUE(by_code.ok) << "the code keeps working: " << by_code.message();
  }
  // The split is recorded and not asserted, because it depends on timing.
  RecordProperty("old_works", old_works);
  RecordProperty("new_works", new_works);
}

}  // namespace
}  // namespace mv::app
