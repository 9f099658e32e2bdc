// Every file-system step of changing the key made to fail once: the answer
// says whether the key changed, and exactly that key opens the vault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/layer.h"
#include "base/messages.h"
#include "support/fault_run.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

constexpr const char* kOld = "fault test key";
constexpr const char* kNew = "the key after the change";

TEST(Faults, EveryFailedStepOfChangeKeyLeavesTheOldKeyWorking) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  test::TempDir templ;
  {
    test::Runner runner(templ.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
    test::write_text(templ / "note.txt", "kept through every fault");
    ASSERT_TRUE(runner.call("hide_file", {{"path", (templ / "note.txt").string()}}).ok);
  }
  long refused = 0;
  bool header_renamed = false;
  for (long at = 1;; ++at) {
    test::TempDir home;
    std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
    const auto run = test::run_with_fault(
        home.path(), at, {{"unlock", {{"key", kOld}}}, {"change_key", {{"old", kOld}, {"new", kNew}}}});
    if (!run.fault_hit) {
      EXPECT_TRUE(run.answers[1].ok) << "with no failure the key changes";
      break;
    }
    SCOPED_TRACE(testing::Message() << "failing " << run.failed.step << " " << run.failed.path);
    if (!run.answers[0].ok) continue;  // the fault fell in unlock, before the change
    const bool changed = run.answers[1].ok;
    if (!changed) {
      ++refused;
      EXPECT_TRUE(test::is_catalogue_message(run.answers[1].message())) << run.answers[1].message();
      if (run.failed.step == "fsync" && run.failed.path.ends_with("vault")) header_renamed = true;
    }
    // Whatever the answer said is what the disk holds: that key opens, the other not.
    test::Runner again(home.path());
    const auto with_old = again.call("unlock", {{"key", kOld}});
    EXPECT_EQ(with_old.ok, !changed) << with_old.message();
    if (!with_old.ok) {
      const auto with_new = again.call("unlock", {{"key", kNew}});
      EXPECT_TRUE(with_new.ok) << with_new.message();
    } else {
      EXPECT_EQ(again.call("lock").ok, true);
      EXPECT_EQ(again.call("unlock", {{"key", kNew}}).message(), msg::wrongKey);
      ASSERT_TRUE(again.call("unlock", {{"key", kOld}}).ok);
    }
    const auto listing = again.call("list_files");
    ASSERT_TRUE(listing.ok);
    EXPECT_EQ(listing.value["files"].size(), 1u);
  }
  EXPECT_GE(refused, 4) << "the transient header's open, write, fsync and rename are fault points";
  EXPECT_TRUE(header_renamed) << "the folder sync after the header's rename is a fault point";
}

}  // namespace
}  // namespace mv::app
