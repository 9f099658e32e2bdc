// Every file-system step of a backup, and of a restore from one, made to fail
// once. A backup that fails still restores the old set of files or the new
// one and the vault is as it was; a restore that fails leaves no vault.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/layer.h"
#include "support/backup_fixture.h"
#include "support/fault_run.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {
namespace fs = std::filesystem;

constexpr const char* kKey = "fault test key";
const test::FileSet kOld = {{"a.txt", "first"}, {"b.txt", "second"}};

// Takes the whole home and not just its data, because the old backup lies beside the data and each
// run must start with it. The destination already exists, and the copy merges into it.
void copy_home(const test::TempDir& from, const test::TempDir& to) {
  fs::copy(from.path(), to.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove_all(to / "runtime");
}

// Fails step 1, then step 2 and so on, each on a fresh copy of the same home, until a run ends
// without reaching its fault. That last run doubles as the check that the backup succeeds
// undisturbed.
TEST(Faults, EveryFailedStepOfABackupLeavesTheOldSetOrTheNewAndTheVaultAsItWas) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  // The vault holds the new set; the backup beside it still the old one.
  test::TempDir templ;
  // Follows what the vault holds: it starts as a.txt and b.txt and ends as b.txt and c.txt, while
  // the backup keeps a.txt and b.txt.
  test::FileSet now = kOld;
  {
    test::Runner runner(templ.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    auto ids = test::hide_files(runner, templ, kOld);
    ASSERT_TRUE(runner.call("backup_vault", {{"dest", (templ / "backup").string()}}).ok);
    test::hide_files(runner, templ, {{"c.txt", "third"}});
    // Restoring takes a.txt out of the vault, so each set has a name the other lacks. A mixed
    // backup, such as one with all three files, then equals neither.
    ASSERT_TRUE(runner.call("restore_file", {{"id", ids["a.txt"]}, {"dest", (templ / "a-out.txt").string()}}).ok);
    now.erase("a.txt");
    now["c.txt"] = "third";
  }
  const auto vault_before = test::tree_of(templ / "data" / "com.ostrinaworks.app" / "vault");
  long refused = 0;
  for (long at = 1;; ++at) {
    test::TempDir home;
    copy_home(templ, home);
    // The answers come in the order of the calls: 0 is the unlock, 1 the backup.
    const auto run = test::run_with_fault(
        home.path(), at, {{"unlock", {{"key", kKey}}}, {"backup_vault", {{"dest", (home / "backup").string()}}}});
    if (!run.fault_hit) {
      EXPECT_TRUE(run.answers[1].ok) << "with no failure the backup is made";
      break;
    }
    SCOPED_TRACE(testing::Message() << "failing " << run.failed.step << " " << run.failed.path);
    if (!run.answers[0].ok) continue;  // the fault fell in unlock
    if (!run.answers[1].ok) {
      ++refused;
      EXPECT_TRUE(test::is_catalogue_message(run.answers[1].message())) << run.answers[1].message();
    }
    EXPECT_EQ(test::tree_of(home / "data" / "com.ostrinaworks.app" / "vault"), vault_before);
    // Restoring is the real test of the backup: it must open with the key and yield a complete
    // set, even after a refused backup.
    const auto restored = test::restore_backup(home / "backup", kKey);
    ASSERT_TRUE(restored.answer.ok) << restored.answer.message();
    if (run.answers[1].ok) {
      EXPECT_EQ(restored.files, now) << "a backup that answered success holds the new set";
    } else {
      EXPECT_TRUE(restored.files == kOld || restored.files == now);
    }
  }
  // A floor on the refusals, so the test can't pass with a loop that ended early or with faults
  // that fell only in unlock.
  EXPECT_GE(refused, 10) << "the copies', the index's and the header's writes, syncs and renames are fault points";
}

TEST(Faults, EveryFailedStepOfARestoreFromABackupLeavesNoVault) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  test::TempDir source_home;
  {
    test::Runner runner(source_home.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    test::hide_files(runner, source_home, kOld);
    ASSERT_TRUE(runner.call("backup_vault", {{"dest", (source_home / "backup").string()}}).ok);
  }
  // All runs read this one backup without copying it, so a single comparison after the loop covers
  // them all.
  const auto backup_before = test::tree_of(source_home / "backup");
  long refused = 0;
  for (long at = 1;; ++at) {
    test::TempDir home;
    // The app's folder exists before the runner starts, open to its owner only and without a vault
    // in it.
    fs::create_directories(home / "data" / "com.ostrinaworks.app");
    fs::permissions(home / "data" / "com.ostrinaworks.app", fs::perms::owner_all);
    const auto run = test::run_with_fault(
        home.path(), at,
        {{"restore_vault", {{"source", (source_home / "backup").string()}, {"key", kKey}}}, {"status", {}}});
    if (!run.fault_hit) {
      EXPECT_TRUE(run.answers[0].ok) << "with no failure the vault is restored";
      break;
    }
    SCOPED_TRACE(testing::Message() << "failing " << run.failed.step << " " << run.failed.path);
    test::Runner after(home.path());
    // A fault may be hit and the restore still answer success; the vault must then be complete and
    // open with the key.
    if (run.answers[0].ok) {
      // Only a step after the vault took its name, such as its folder's sync.
      EXPECT_EQ(after.call("status").value, "locked");
      ASSERT_TRUE(after.call("unlock", {{"key", kKey}}).ok);
      EXPECT_EQ(after.call("list_files").value["files"].size(), kOld.size());
      continue;
    }
    ++refused;
    EXPECT_TRUE(test::is_catalogue_message(run.answers[0].message())) << run.answers[0].message();
    // Asked of the process that met the fault, and on the next line of a fresh one, so neither its
    // memory nor the disk may claim a vault.
    EXPECT_EQ(run.answers[1].value, "none");
    EXPECT_EQ(after.call("status").value, "none");
    EXPECT_FALSE(fs::exists(after.vault_dir()));
    EXPECT_FALSE(fs::exists(after.vault_dir().string() + ".restoring"));
  }
  EXPECT_GE(refused, 8) << "the copies', the index's and the header's writes, syncs and renames are fault points";
  EXPECT_EQ(test::tree_of(source_home / "backup"), backup_before) << "the backup is only read";
}

}  // namespace
}  // namespace mv::app
