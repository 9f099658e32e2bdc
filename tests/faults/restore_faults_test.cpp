// Every file-system step of a restore made to fail once, with the plaintext
// written to a file with no name and, as on a file system without those, under
// a transient name: nothing but the whole file is ever left at the destination,
// and a file the answer did not restore is still in the vault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/layer.h"
#include "support/fault_run.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "fault test key";

TEST(Faults, EveryFailedStepOfARestoreLeavesNothingButTheWholeFile) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  const std::string content(300 * 1024 + 5, 'r');
  test::TempDir templ;
  std::string id;
  {
    test::Runner runner(templ.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    test::write_text(templ / "report.txt", content);
    const auto hidden = runner.call("hide_file", {{"path", (templ / "report.txt").string()}});
    ASSERT_TRUE(hidden.ok) << hidden.message();
    id = hidden.value["id"];
  }
  struct Mode {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    const char* step_seen;  // a step only this way of writing takes
  };
  const Mode modes[] = {
      {"a file with no name, linked once complete", {}, "link"},
      {"a file system without unnamed files", {{"MV_FAULT_NO_TMPFILE", "1"}}, "open"},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.what);
    bool step_seen = false;
    long failures = 0;
    for (long at = 1;; ++at) {
      test::TempDir home;
      fs::copy(templ.path() / "data", home / "data", fs::copy_options::recursive);
      const fs::path dest_dir = home / "dest";
      fs::create_directories(dest_dir);
      const fs::path dest = dest_dir / "report.txt";
      const auto run = test::run_with_fault(
          home.path(), at, {{"unlock", {{"key", kKey}}}, {"restore_file", {{"id", id}, {"dest", dest.string()}}}},
          mode.env);
      for (const auto& point : run.steps)
        if (point.step == mode.step_seen && point.path.starts_with(dest_dir.string() + "/.")) step_seen = true;
      if (!run.fault_hit) {
        EXPECT_TRUE(run.answers[1].ok) << run.answers[1].message();
        EXPECT_EQ(test::read_text(dest), content);
        break;
      }
      SCOPED_TRACE(testing::Message() << "failing " << run.failed.step << " " << run.failed.path);
      if (!run.answers[0].ok) continue;  // the fault fell in unlock
      const bool restored = run.answers[1].ok;
      if (!restored) {
        ++failures;
        EXPECT_TRUE(test::is_catalogue_message(run.answers[1].message())) << run.answers[1].message();
      }
      for (const auto& item : fs::directory_iterator(dest_dir)) {
        EXPECT_EQ(item.path(), dest) << "left beside the destination";
      }
      if (restored) {
        EXPECT_EQ(test::read_text(dest), content);
      } else {
        EXPECT_FALSE(fs::exists(dest));
      }
      if (!restored) {
        test::Runner again(home.path());
        ASSERT_TRUE(again.call("unlock", {{"key", kKey}}).ok);
        EXPECT_EQ(again.call("list_files").value["files"].size(), 1u) << "a file not restored stays in the vault";
      }
    }
    EXPECT_TRUE(step_seen) << "the transient file is written the way this mode names";
    EXPECT_GE(failures, 4) << "creating, writing, syncing and naming the transient file are fault points";
  }
}

}  // namespace
}  // namespace mv::app
