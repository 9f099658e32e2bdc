// Kills the runner with SIGKILL at moments spread over a recovery with a code:
// afterwards the old key or the new one opens the vault, never neither, the
// code still opens it, and every file is there.
// MV_CRASH_RUNS sets the number of kills (default below).
#include <gtest/gtest.h>

#include <chrono>

#include "app/layer.h"
#include "support/crash_runs.h"
#include "support/runner.h"
#include "support/temp_dir.h"
#include "support/vault_copy.h"

namespace mv::app {
namespace {

constexpr const char* kOld = "crash test key";
constexpr const char* kNew = "the key after the crash";

TEST(CrashSafety, RecoveryKilledAnywhereLeavesOneKeyAndTheCodeWorking) {
  test::TempDir templ;
  std::string code;
  {
    test::Runner runner(templ.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
    ASSERT_NO_FATAL_FAILURE(test::hide_two_files(runner, templ));
    const auto created = runner.call("create_recovery_key");
    ASSERT_TRUE(created.ok) << created.message();
    code = created.value.get<std::string>();
  }
  std::chrono::microseconds length{};
  {
    test::TempDir home;
    test::copy_vault_data(templ, home);
    test::Runner runner(home.path());
    ASSERT_EQ(runner.call("status").value, "locked");
    ASSERT_NO_FATAL_FAILURE(test::time_of_call(runner, "recover_with_code", {{"code", code}, {"new", kNew}}, length));
  }
  // Evenly over the calibrated length and a little past it, in shuffled order.
  const auto moments = test::kill_moments(length, 23);

  int old_works = 0, new_works = 0;
  for (const auto moment : moments) {
    SCOPED_TRACE(testing::Message() << "killed at " << moment.count() << " us of " << length.count());
    test::TempDir home;
    ASSERT_NO_FATAL_FAILURE(
        test::kill_during(templ, home, {}, "recover_with_code", {{"code", code}, {"new", kNew}}, moment));
    test::Runner after(home.path());
    const auto opens = test::unlock_with_either(after, kOld, kNew);
    ASSERT_NE(opens, test::KeyThatOpens::neither);
    ++(opens == test::KeyThatOpens::old_key ? old_works : new_works);
    ASSERT_NO_FATAL_FAILURE(test::expect_listed(after, 2));
    ASSERT_TRUE(after.call("lock").ok);
    const auto by_code = after.call("recover_with_code", {{"code", code}, {"new", "the key after that"}});
    EXPECT_TRUE(by_code.ok) << "the code keeps working: " << by_code.message();
  }
  RecordProperty("old_works", old_works);
  RecordProperty("new_works", new_works);
}

}  // namespace
}  // namespace mv::app
