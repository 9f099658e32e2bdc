// Every file-system step of recovering with a code, and of drawing a new code,
// made to fail once: the answer says what changed, and exactly that opens the
// vault.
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
constexpr const char* kNew = "the key after the recovery";

// A vault under kOld holding one file and a recovery key, to be copied for
// every run; answers the code.
std::string make_template(const test::TempDir& templ) {
  test::Runner runner(templ.path());
  EXPECT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
  test::write_text(templ / "note.txt", "kept through every fault");
  EXPECT_TRUE(runner.call("hide_file", {{"path", (templ / "note.txt").string()}}).ok);
  const auto code = runner.call("create_recovery_key");
  EXPECT_TRUE(code.ok) << code.message();
  return code.ok ? code.value.get<std::string>() : std::string();
}

void copy_template(const test::TempDir& templ, const test::TempDir& home) {
  std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
}

// Whatever the answer said is what the disk holds: that key opens, the other
// not, the code still opens, and the file is there.
void expect_only_the_answered_key_opens(const std::filesystem::path& home, bool recovered, const std::string& code) {
  test::Runner again(home);
  const char* opens = recovered ? kNew : kOld;
  const char* refused = recovered ? kOld : kNew;
  EXPECT_EQ(again.call("unlock", {{"key", refused}}).message(), msg::wrongKey);
  const auto unlocked = again.call("unlock", {{"key", opens}});
  ASSERT_TRUE(unlocked.ok) << unlocked.message();
  const auto listing = again.call("list_files");
  ASSERT_TRUE(listing.ok);
  EXPECT_EQ(listing.value["files"].size(), 1u);
  ASSERT_TRUE(again.call("lock").ok);
  const auto by_code = again.call("recover_with_code", {{"code", code}, {"new", "yet another key"}});
  EXPECT_TRUE(by_code.ok) << "the code keeps working: " << by_code.message();
}

TEST(Faults, EveryFailedStepOfRecoveryLeavesTheOldKeyWorking) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  test::TempDir templ;
  const std::string code = make_template(templ);
  ASSERT_FALSE(code.empty());
  const std::vector<std::pair<std::string, nlohmann::json>> calls = {
      {"recover_with_code", {{"code", code}, {"new", kNew}}}, {"status", nlohmann::json::object()}};
  long refused = 0;
  bool header_renamed = false;
  for (long at = 1;; ++at) {
    test::TempDir home;
    copy_template(templ, home);
    const auto run = test::run_with_fault(home.path(), at, calls);
    if (!run.fault_hit) {
      EXPECT_TRUE(run.answers[0].ok) << "with no failure the vault is recovered";
      break;
    }
    SCOPED_TRACE(testing::Message() << "failing " << run.failed.step << " " << run.failed.path);
    const bool recovered = run.answers[0].ok;
    EXPECT_EQ(run.answers[1].value, recovered ? "unlocked" : "locked") << "a failed recovery leaves it locked";
    if (!recovered) {
      ++refused;
      EXPECT_TRUE(test::is_catalogue_message(run.answers[0].message())) << run.answers[0].message();
      if (run.failed.step == "fsync" && run.failed.path.ends_with("vault")) header_renamed = true;
    }
    expect_only_the_answered_key_opens(home.path(), recovered, code);
  }
  EXPECT_GE(refused, 4) << "the transient header's open, write, fsync and rename are fault points";
  EXPECT_TRUE(header_renamed) << "the folder sync after the header's rename is a fault point";
}

// A disk that fails every fsync from some point on, as for a key change: the
// header left on the disk decides the answer.
TEST(Faults, RecoveryOnADiskWhoseSyncsStartFailingAnswersTheKeyThatOpens) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  test::TempDir templ;
  const std::string code = make_template(templ);
  ASSERT_FALSE(code.empty());
  const std::vector<std::pair<std::string, nlohmann::json>> calls = {
      {"recover_with_code", {{"code", code}, {"new", kNew}}}};
  std::vector<long> fsyncs;  // those of the recovery, from the transient header's on
  {
    test::TempDir home;
    copy_template(templ, home);
    const auto clean = test::run_with_fault(home.path(), 0, calls);
    ASSERT_TRUE(clean.answers[0].ok);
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
    copy_template(templ, home);
    const auto run = test::run_with_fault(home.path(), 0, calls, {{"MV_FAULT_FSYNC_FROM", std::to_string(from)}});
    const bool recovered = run.answers[0].ok;
    if (!recovered) {
      EXPECT_TRUE(test::is_catalogue_message(run.answers[0].message())) << run.answers[0].message();
    }
    if (from == fsyncs[1]) done_despite_failures = recovered;
    expect_only_the_answered_key_opens(home.path(), recovered, code);
  }
  EXPECT_TRUE(done_despite_failures) << "the new header that stayed on the disk is a recovery that is done";
}

// Drawing a new code fails at every step once: a code answered is the one
// that works, and a refused one leaves the earlier code working.
TEST(Faults, EveryFailedStepOfANewCodeLeavesTheEarlierCodeWorking) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  test::TempDir templ;
  const std::string earlier = make_template(templ);
  ASSERT_FALSE(earlier.empty());
  const std::vector<std::pair<std::string, nlohmann::json>> calls = {{"unlock", {{"key", kOld}}},
                                                                     {"create_recovery_key", nlohmann::json::object()}};
  long refused = 0;
  for (long at = 1;; ++at) {
    test::TempDir home;
    copy_template(templ, home);
    const auto run = test::run_with_fault(home.path(), at, calls);
    if (!run.fault_hit) {
      EXPECT_TRUE(run.answers[1].ok) << "with no failure a code is drawn";
      break;
    }
    SCOPED_TRACE(testing::Message() << "failing " << run.failed.step << " " << run.failed.path);
    if (!run.answers[0].ok) continue;  // the fault fell in unlock
    const bool drawn = run.answers[1].ok;
    if (!drawn) {
      ++refused;
      EXPECT_TRUE(test::is_catalogue_message(run.answers[1].message())) << run.answers[1].message();
    }
    const std::string works = drawn ? run.answers[1].value.get<std::string>() : earlier;
    test::Runner again(home.path());
    if (drawn) {
      EXPECT_EQ(again.call("recover_with_code", {{"code", earlier}, {"new", kNew}}).message(), msg::wrongCode);
    }
    const auto by_code = again.call("recover_with_code", {{"code", works}, {"new", kNew}});
    EXPECT_TRUE(by_code.ok) << by_code.message();
  }
  EXPECT_GE(refused, 4) << "the transient file's open, write, fsync and rename are fault points";
}

}  // namespace
}  // namespace mv::app
