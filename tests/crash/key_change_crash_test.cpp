// Kills the runner with SIGKILL at moments spread over a key change: afterwards
// the old key or the new one opens the vault, never neither, and every file is there.
// MV_CRASH_RUNS sets the number of kills (default below).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/layer.h"
#include "support/crash_runs.h"
#include "support/runner.h"
#include "support/temp_dir.h"
#include "support/vault_copy.h"

namespace mv::app {
namespace {

constexpr const char* kOld = "crash test key";
constexpr const char* kNew = "the key after the crash";

TEST(CrashSafety, ChangeKeyKilledAnywhereLeavesOneKeyWorking) {
  test::TempDir templ;
  {
    test::Runner runner(templ.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
    ASSERT_NO_FATAL_FAILURE(test::hide_two_files(runner, templ));
  }
  std::chrono::microseconds length{};
  {
    test::TempDir home;
    test::copy_vault_data(templ, home);
    test::Runner runner(home.path());
    ASSERT_TRUE(runner.call("unlock", {{"key", kOld}}).ok);
    ASSERT_NO_FATAL_FAILURE(test::time_of_call(runner, "change_key", {{"old", kOld}, {"new", kNew}}, length));
  }
  // Evenly over the calibrated length and a little past it, in shuffled order.
  const auto moments = test::kill_moments(length, 17);

  int old_works = 0, new_works = 0;
  for (const auto moment : moments) {
    SCOPED_TRACE(testing::Message() << "killed at " << moment.count() << " us of " << length.count());
    test::TempDir home;
    test::copy_vault_data(templ, home);
    {
      test::Runner runner(home.path());
      ASSERT_TRUE(runner.call("unlock", {{"key", kOld}}).ok);
      runner.send("change_key", {{"old", kOld}, {"new", kNew}});
      std::this_thread::sleep_for(moment);
      runner.kill();
    }
    test::Runner after(home.path());
    const auto opens = test::unlock_with_either(after, kOld, kNew);
    ASSERT_NE(opens, test::KeyThatOpens::neither);
    ++(opens == test::KeyThatOpens::old_key ? old_works : new_works);
    const auto listing = after.call("list_files");
    ASSERT_TRUE(listing.ok);
    EXPECT_EQ(listing.value["files"].size(), 2u);
  }
  RecordProperty("old_works", old_works);
  RecordProperty("new_works", new_works);
}

}  // namespace
}  // namespace mv::app
