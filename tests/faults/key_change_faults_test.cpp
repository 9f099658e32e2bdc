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
#include "support/step_faults.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;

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
  const auto sweep =
      test::fail_each_step_once(templ, kChangeCalls, 1, [](const test::FaultOutcome& run, const fs::path& home) {
        expect_only_the_answered_key_opens(home, run.answers[1].ok);
      });
  EXPECT_GE(sweep.refused, 4) << "the transient header's open, write, fsync and rename are fault points";
  EXPECT_TRUE(sweep.folder_sync_refused) << "the folder sync after the header's rename is a fault point";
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
  bool done_despite_failures = false;
  test::fail_syncs_from_each(templ, kChangeCalls, 1,
                             [&](const test::FaultOutcome& run, const fs::path& home, std::size_t from_nth) {
                               const bool changed = run.answers[1].ok;
                               // Failing from the folder's sync on: the new header was renamed in
                               // place and could not be replaced again.
                               if (from_nth == 1) done_despite_failures = changed;
                               expect_only_the_answered_key_opens(home, changed);
                             });
  EXPECT_TRUE(done_despite_failures) << "the new header that stayed on the disk is a change that is done";
}

}  // namespace
}  // namespace mv::app
