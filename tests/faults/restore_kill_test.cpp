// A restore killed at each of its file-system steps in turn. The plaintext is
// named only when it is whole and on the disk, and where the destination is
// free it gets the destination's own name at once: whatever the step, the
// destination's folder holds nothing new or the whole file, never the
// plaintext under another name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/layer.h"
#include "support/fault_run.h"
#include "support/runner.h"
#include "support/temp_dir.h"
#include "support/vault_copy.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;

TEST(Faults, ARestoreKilledAtAnyStepLeavesTheWholeFileOrNothing) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  const nlohmann::json key = {{"key", "a good long key"}};
  const std::string content(300000, 'p');  // several chunks
  test::TempDir templ;
  std::string id;
  {
    test::Runner runner(templ.path());
    ASSERT_TRUE(runner.call("create_vault", key).ok);
    test::write_text(templ / "film.bin", content);
    const auto hidden = runner.call("hide_file", {{"path", (templ / "film.bin").string()}});
    ASSERT_TRUE(hidden.ok) << hidden.message();
    id = hidden.value["id"].get<std::string>();
  }
  long kills = 0;
  for (long at = 1;; ++at) {
    test::TempDir home;
    test::copy_vault_data(templ, home);
    const fs::path out = home / "out";
    fs::create_directory(out);
    bool completed = false;
    try {
      const auto run = test::run_with_fault(
          home.path(), 0, {{"unlock", key}, {"restore_file", {{"id", id}, {"dest", out / "film.bin"}}}},
          {{"MV_FAULT_KILL_AT", std::to_string(at)}});
      completed = run.answers.size() == 2 && run.answers[1].ok;
    } catch (const std::exception&) {
      // The runner died before its answer: killed at this step.
    }
    SCOPED_TRACE(testing::Message() << "killed at step " << at);
    for (const auto& item : fs::directory_iterator(out)) {
      EXPECT_EQ(item.path().filename(), "film.bin") << "only the destination's own name";
      if (item.path().filename() == "film.bin") {
        EXPECT_EQ(test::read_text(item.path()), content) << "and whole";
      }
    }
    if (completed) break;
    ++kills;
  }
  EXPECT_GE(kills, 4) << "the restore's writes, syncs and naming are all kill points";
}

}  // namespace
}  // namespace mv::app
