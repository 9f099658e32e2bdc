// Every file-system step of changing the key made to fail once: the answer
// says whether the key changed, and exactly that key opens the vault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/layer.h"
#include "base/messages.h"
#include "support/fault_run.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

constexpr const char* kOld = "fault test key";
constexpr const char* kNew = "the key after the change";

// A vault under kOld holding one file, to be copied for every run.
void make_template(const test::TempDir& templ) {
  test::Runner runner(templ.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
  test::write_text(templ / "note.txt", "kept through every fault");
  ASSERT_TRUE(runner.call("hide_file", {{"path", (templ / "note.txt").string()}}).ok);
}

const std::vector<std::pair<std::string, nlohmann::json>> kChangeCalls = {
    {"unlock", {{"key", kOld}}}, {"change_key", {{"old", kOld}, {"new", kNew}}}};

// Whatever the answer said is what the disk holds: that key opens, the other not.
void expect_only_the_answered_key_opens(const std::filesystem::path& home, bool changed) {
  test::Runner again(home);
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

TEST(Faults, EveryFailedStepOfChangeKeyLeavesTheOldKeyWorking) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  test::TempDir templ;
  ASSERT_NO_FATAL_FAILURE(make_template(templ));
  long refused = 0;
  bool header_renamed = false;
  for (long at = 1;; ++at) {
    test::TempDir home;
    std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
    const auto run = test::run_with_fault(home.path(), at, kChangeCalls);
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
    expect_only_the_answered_key_opens(home.path(), changed);
  }
  EXPECT_GE(refused, 4) << "the transient header's open, write, fsync and rename are fault points";
  EXPECT_TRUE(header_renamed) << "the folder sync after the header's rename is a fault point";
}

// A disk that fails every fsync from some point on: the change's own syncs fail
// and so does putting the old header back. The header left on the disk decides
// the answer; when it is the new one the change is done and the answer says so.
TEST(Faults, ChangeKeyOnADiskWhoseSyncsStartFailingAnswersTheKeyThatOpens) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  test::TempDir templ;
  ASSERT_NO_FATAL_FAILURE(make_template(templ));
  std::vector<long> fsyncs;  // those of the change, from the transient header's on
  {
    test::TempDir home;
    std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
    const auto clean = test::run_with_fault(home.path(), 0, kChangeCalls);
    ASSERT_TRUE(clean.answers[1].ok);
    for (const auto& point : clean.steps) {
      if (point.step != "fsync") continue;
      if (fsyncs.empty() && !point.path.ends_with("vault.tmp")) continue;
      fsyncs.push_back(point.number);
    }
  }
  ASSERT_GE(fsyncs.size(), 2u) << "the transient header and its folder are synced";
  bool done_despite_failures = false;
  for (const long from : fsyncs) {
    SCOPED_TRACE(testing::Message() << "every fsync from step " << from << " fails");
    test::TempDir home;
    std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
    const auto run =
        test::run_with_fault(home.path(), 0, kChangeCalls, {{"MV_FAULT_FSYNC_FROM", std::to_string(from)}});
    ASSERT_TRUE(run.answers[0].ok) << run.answers[0].message();
    const bool changed = run.answers[1].ok;
    if (!changed) {
      EXPECT_TRUE(test::is_catalogue_message(run.answers[1].message())) << run.answers[1].message();
    }
    // Failing from the folder's sync on: the new header was renamed in place
    // and could not be replaced again.
    if (from == fsyncs[1]) done_despite_failures = changed;
    expect_only_the_answered_key_opens(home.path(), changed);
  }
  EXPECT_TRUE(done_despite_failures) << "the new header that stayed on the disk is a change that is done";
}

}  // namespace
}  // namespace mv::app
