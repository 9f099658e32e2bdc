// Kills the runner with SIGKILL at moments spread over a backup made over an
// older one, and over a restore from a backup. Afterwards the backup always
// opens and restores either the old set of files or the new one, and a
// restore leaves either no vault or the whole one.
// MV_CRASH_RUNS sets the number of kills of each (default below).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "app/layer.h"
#include "support/backup_fixture.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {
namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;
constexpr const char* kKey = "crash test key";

int crash_runs() {
  const char* text = std::getenv("MV_CRASH_RUNS");
  // Text that is not a number reads as 0 and is raised to 1, so the loops below run at least once.
  return text ? std::max(1, std::atoi(text)) : 12;
}

// Evenly over the calibrated length and a little past it, in shuffled order.
std::vector<std::chrono::microseconds> kill_moments(std::chrono::microseconds length, std::uint32_t seed) {
  std::vector<std::chrono::microseconds> moments;
  const int runs = crash_runs();
  // For a length of 10000 us the span is 12200 us, and 12 runs give 0, 1016, 2033 and so on up to
  // 11183 us. The first kill follows the request at once and the last comes after the calibrated
  // end, which leaves room for runs slower than the calibration.
  const auto span = length * 6 / 5 + std::chrono::microseconds(200);
  for (int i = 0; i < runs; ++i) moments.push_back(span * i / runs);
  // A fixed seed gives the same order on each run with the same standard library.
  std::mt19937 rng(seed);
  std::shuffle(moments.begin(), moments.end(), rng);
  return moments;
}

void copy_home(const test::TempDir& from, const test::TempDir& to) {
  // Copies the contents of one home into the other, existing directory, so the vault and the
  // backup beside it travel together.
  fs::copy(from.path(), to.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // The runtime directory belongs to the runner of the source home; the new runner must start
  // without it.
  fs::remove_all(to / "runtime");
}

std::string filler(char c, std::size_t size) { return std::string(size, c); }

const test::FileSet kOld = {{"a.txt", "first"}, {"b.txt", "second"}};

TEST(CrashSafety, BackupKilledAnywhereStillRestoresTheOldSetOrTheNew) {
  // The vault holds the new set; the backup beside it still the old one.
  test::TempDir templ;
  // Tracks what the vault should hold once the changes below are made; kOld stays as what the
  // first backup holds.
  test::FileSet now = kOld;
  {
    test::Runner runner(templ.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    auto ids = test::hide_files(runner, templ, kOld);
    ASSERT_TRUE(runner.call("backup_vault", {{"dest", (templ / "backup").string()}}).ok);
    // The two large files, 6 MiB and 2 MiB, stretch the second backup so that kills can land while
    // it is copying.
    const test::FileSet added = {{"c.bin", filler('c', 6 << 20)}, {"d.txt", "fourth"}, {"e.bin", filler('e', 2 << 20)}};
    test::hide_files(runner, templ, added);
    // Restoring takes a file out of the vault, so the new set lacks a.txt. The two sets then
    // differ by a removal as well as by additions, and a mixture of them equals neither.
    ASSERT_TRUE(runner.call("restore_file", {{"id", ids["a.txt"]}, {"dest", (templ / "a-out.txt").string()}}).ok);
    now.erase("a.txt");
    now.insert(added.begin(), added.end());
  }
  std::chrono::microseconds length{};
  {
    // Timed on a copy, because a finished backup here would replace the old one in the template
    // that each kill starts from.
    test::TempDir home;
    copy_home(templ, home);
    test::Runner runner(home.path());
    ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
    const auto start = Clock::now();
    ASSERT_TRUE(runner.call("backup_vault", {{"dest", (home / "backup").string()}}).ok);
    length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  }
  int old_set = 0, new_set = 0;
  for (const auto moment : kill_moments(length, 23)) {
    SCOPED_TRACE(testing::Message() << "killed at " << moment.count() << " us of " << length.count());
    test::TempDir home;
    copy_home(templ, home);
    {
      test::Runner runner(home.path());
      // Waiting for the unlock keeps its time out of the kill window, just as it is kept out of
      // the calibrated length.
      ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
      // Sent without waiting for the answer, so that the sleep runs alongside the backup.
      runner.send("backup_vault", {{"dest", (home / "backup").string()}});
      std::this_thread::sleep_for(moment);
      runner.kill();
    }
    const auto restored = test::restore_backup(home / "backup", kKey);
    // Opening must succeed whatever the moment of the kill; only which of the two sets comes back
    // may vary.
    ASSERT_TRUE(restored.answer.ok) << "the backup no longer opens: " << restored.answer.message();
    EXPECT_EQ(restored.answer.value["damaged"], nlohmann::json::array());
    if (restored.files == kOld) {
      ++old_set;
    } else {
      EXPECT_EQ(restored.files, now) << "neither the old set nor the new one";
      ++new_set;
    }
    // The next run finishes what the killed one began.
    test::Runner again(home.path());
    ASSERT_TRUE(again.call("unlock", {{"key", kKey}}).ok);
    ASSERT_TRUE(again.call("backup_vault", {{"dest", (home / "backup").string()}}).ok);
    EXPECT_EQ(test::restore_backup(home / "backup", kKey).files, now);
  }
  // The tallies are only recorded, not checked: how many kills fall on each side depends on the
  // machine's speed.
  RecordProperty("old_set", old_set);
  RecordProperty("new_set", new_set);
}

TEST(CrashSafety, RestoreKilledAnywhereLeavesNoVaultOrTheWholeOne) {
  // Lives for the whole test, since each restore below reads the backup inside it.
  test::TempDir source_home;
  const test::FileSet files = {{"a.txt", "first"}, {"big.bin", filler('b', 8 << 20)}, {"c.txt", "third"}};
  {
    test::Runner runner(source_home.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    test::hide_files(runner, source_home, files);
    ASSERT_TRUE(runner.call("backup_vault", {{"dest", (source_home / "backup").string()}}).ok);
  }
  const nlohmann::json restore = {{"source", (source_home / "backup").string()}, {"key", kKey}};
  std::chrono::microseconds length{};
  {
    // Each restore, timed or killed, starts in an empty home, so a vault found there afterwards
    // can only come from that restore.
    test::TempDir home;
    test::Runner runner(home.path());
    const auto start = Clock::now();
    ASSERT_TRUE(runner.call("restore_vault", restore).ok);
    length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  }
  int none = 0, whole = 0;
  for (const auto moment : kill_moments(length, 29)) {
    SCOPED_TRACE(testing::Message() << "killed at " << moment.count() << " us of " << length.count());
    test::TempDir home;
    {
      test::Runner runner(home.path());
      runner.send("restore_vault", restore);
      std::this_thread::sleep_for(moment);
      runner.kill();
    }
    test::Runner after(home.path());
    // The answered status call shows that the new runner has started, so the check for the
    // ".restoring" directory below sees the state after its start.
    const auto status = after.call("status");
    EXPECT_FALSE(fs::exists(after.vault_dir().string() + ".restoring")) << "removed at the start";
    if (status.value == "none") {
      ++none;
      // "none" must also be true on disk: no vault directory may remain under the final name.
      EXPECT_FALSE(fs::exists(after.vault_dir()));
      continue;
    }
    ++whole;
    ASSERT_EQ(status.value, "locked");
    ASSERT_TRUE(after.call("unlock", {{"key", kKey}}).ok);
    // Unlocking alone does not show that the contents arrived, so the vault's own check must
    // report no problems and the listing must have all three files.
    const auto health = after.call("check_vault");
    ASSERT_TRUE(health.ok);
    EXPECT_EQ(health.value["problems"], nlohmann::json::array());
    EXPECT_EQ(after.call("list_files").value["files"].size(), files.size());
  }
  RecordProperty("no_vault", none);
  RecordProperty("whole_vault", whole);
}

}  // namespace
}  // namespace mv::app
