// backup_vault and restore_vault through the runner: what a backup holds after
// each run, which folders it refuses, and the vault made again from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/layer.h"
#include "base/messages.h"
#include "support/backup_fixture.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {
namespace fs = std::filesystem;

// Every create_vault call here uses this key, even the one for the other vault in the refusal
// test, so a refusal there cannot be put down to a different key.
constexpr const char* kKey = "backup test key";

// Bytes that differ from chunk to chunk, so a copy put together wrongly shows.
std::string varied(std::size_t size) {
  std::string text(size, '\0');
  // 131 is odd, so any 256 bytes in a row within a 64 KiB stretch hold every value once, and each
  // further stretch is shifted by one: byte 0 is 0 and byte 65536 is 1. The pattern repeats only
  // after 16 MiB.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 65536) & 0xff);
  return text;
}

// The sizes cover no bytes at all, a few bytes, and 3 MiB plus 17 bytes, which does not end on a
// round boundary. The last name has a non-ASCII letter that must survive the trip through JSON and
// file paths.
const test::FileSet kFiles = {
    {"empty.txt", ""},
    {"note.txt", "a short note"},
    {"três.bin", varied((3 << 20) + 17)},
};

// Flips one bit, so the byte is sure to change while the file keeps its length. The assertion
// stops only this helper, not the test that calls it.
void flip_byte(const fs::path& file, std::uintmax_t at) {
  auto bytes = test::read_bytes(file);
  ASSERT_LT(at, bytes.size());
  bytes[at] ^= 0x20;
  test::write_bytes(file, bytes);
}

fs::path backup_blob(const fs::path& backup, const std::string& id) { return backup / "files" / (id + ".vq"); }

TEST(Backup, RoundTripThroughARemovedVaultRestoresEveryFileByteForByte) {
  test::TempDir home;
  const fs::path backup = home / "backup";
  {
    test::Runner runner(home.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    test::hide_files(runner, home, kFiles);
    const auto made = runner.call("backup_vault", {{"dest", backup.string()}});
    ASSERT_TRUE(made.ok) << made.message();
    EXPECT_EQ(made.value["files"], 3);
    EXPECT_EQ(made.value["copied"], 3);
    EXPECT_EQ(made.value["removed"], 0);
    EXPECT_EQ(made.value["damaged"], nlohmann::json::array());
    // The reported bytes are the sizes of the blobs as they lie in the backup, not of the plain
    // files. The sum over the whole folder matches because this first run copied all of them.
    std::uintmax_t blob_bytes = 0;
    for (const auto& blob : fs::directory_iterator(backup / "files")) blob_bytes += fs::file_size(blob);
    EXPECT_EQ(made.value["bytes"], blob_bytes);
    // With the vault folder gone, the second runner has only the backup to bring the files back
    // from.
    fs::remove_all(runner.vault_dir());
  }
  test::Runner runner(home.path());
  // restore_vault refuses to run where a vault exists, so the starting state is checked first.
  ASSERT_EQ(runner.call("status").value, "none");
  const auto restored = runner.call("restore_vault", {{"source", backup.string()}, {"key", kKey}});
  ASSERT_TRUE(restored.ok) << restored.message();
  EXPECT_EQ(restored.value["files"], 3);
  EXPECT_EQ(restored.value["damaged"], nlohmann::json::array());
  EXPECT_EQ(runner.call("status").value, "unlocked");
  const auto health = runner.call("check_vault");
  ASSERT_TRUE(health.ok);
  EXPECT_EQ(health.value["problems"], nlohmann::json::array());
  // The restore leaves the vault unlocked. Only locking it and unlocking it again shows that the
  // key works on what was written to disk.
  ASSERT_TRUE(runner.call("lock").ok);
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok) << "the restored vault opens with its key";
  const auto listing = runner.call("list_files");
  // Must be an ASSERT: with an empty listing the loop below would check nothing and pass.
  ASSERT_EQ(listing.value["files"].size(), 3u);
  for (const auto& file : listing.value["files"]) {
    const std::string name = file["name"];
    const fs::path dest = home / ("out-" + name);
    ASSERT_TRUE(runner.call("restore_file", {{"id", file["id"]}, {"dest", dest.string()}}).ok);
    EXPECT_EQ(test::read_text(dest), kFiles.at(name)) << name;
  }
}

TEST(Backup, IncrementalRunsCopyOnlyNewBlobsAndRemoveOnlyStaleFilesOfTheVaultsOwnPatterns) {
  test::TempDir home;
  const fs::path backup = home / "backup";
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  // Maps each file name to the id it was given, which is also the stem of its blob's name.
  auto ids = test::hide_files(runner, home, {{"kept.txt", "kept"}, {"taken.txt", "taken out later"}});
  ASSERT_TRUE(runner.call("backup_vault", {{"dest", backup.string()}}).ok);

  ids.merge(test::hide_files(runner, home, {{"new.txt", "added after the first backup"}}));
  // Restoring a file also takes its entry out of the vault, so the next backup should hold only
  // kept.txt and new.txt.
  ASSERT_TRUE(runner.call("restore_file", {{"id", ids["taken.txt"]}, {"dest", (home / "taken.txt").string()}}).ok);
  // Beside the blobs: the user's own file, a thumbnail of the removed entry,
  // a transient copy left by a killed run, a name of another pattern.
  const fs::path files = backup / "files";
  // Has the shape of an id but belongs to no entry in this vault, so the .part file made from it
  // can be recognised by its name pattern alone.
  const std::string stranger = "0123456789abcdef0123456789abcdef";
  test::write_text(files / "readme.txt", "mine");
  test::write_text(files / (ids["taken.txt"] + ".thumb"), "old thumbnail");
  test::write_text(files / (stranger + ".part"), "left by a kill");
  test::write_text(files / "not-an-id.vq", "mine too");
  test::write_text(backup / "notes.txt", "the user's notes");

  const auto second = runner.call("backup_vault", {{"dest", backup.string()}});
  ASSERT_TRUE(second.ok) << second.message();
  EXPECT_EQ(second.value["files"], 2);
  EXPECT_EQ(second.value["copied"], 1);
  // Counts only what this run copied: the blob of new.txt, not that of kept.txt, which was already
  // there.
  EXPECT_EQ(second.value["bytes"], fs::file_size(backup_blob(backup, ids["new.txt"])));
  // The count is one although three files go: the blob of taken.txt, its thumbnail and the .part
  // file.
  EXPECT_EQ(second.value["removed"], 1);
  EXPECT_FALSE(fs::exists(backup_blob(backup, ids["taken.txt"])));
  EXPECT_FALSE(fs::exists(files / (ids["taken.txt"] + ".thumb")));
  EXPECT_FALSE(fs::exists(files / (stranger + ".part")));
  // Names that do not follow the id pattern stay, even one with the blobs' own extension, and so
  // does a file outside the files folder.
  EXPECT_EQ(test::read_text(files / "readme.txt"), "mine");
  EXPECT_EQ(test::read_text(files / "not-an-id.vq"), "mine too");
  EXPECT_EQ(test::read_text(backup / "notes.txt"), "the user's notes");

  // Nothing has changed since the second run, so the user's files that are still there must be
  // neither counted nor removed.
  const auto third = runner.call("backup_vault", {{"dest", backup.string()}});
  ASSERT_TRUE(third.ok);
  EXPECT_EQ(third.value["copied"], 0);
  EXPECT_EQ(third.value["removed"], 0);

  const auto restored = test::restore_backup(backup, kKey);
  ASSERT_TRUE(restored.answer.ok) << restored.answer.message();
  EXPECT_EQ(restored.files, (test::FileSet{{"kept.txt", "kept"}, {"new.txt", "added after the first backup"}}));
}

// A copy damaged in the backup is listed by a restore and left out of it;
// a verifying run finds it and copies it again.
TEST(Backup, VerifyFindsAndReplacesAFlippedByteThatARestoreLeavesOut) {
  test::TempDir home;
  const fs::path backup = home / "backup";
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  auto ids = test::hide_files(runner, home, kFiles);
  ASSERT_TRUE(runner.call("backup_vault", {{"dest", backup.string()}}).ok);
  const std::string damaged = ids["três.bin"];
  // Byte 2,097,157 lies past the first 2 MiB, so the damage is deep inside the blob and not at its
  // start, and the length does not give it away.
  flip_byte(backup_blob(backup, damaged), (2 << 20) + 5);

  const auto plain = runner.call("backup_vault", {{"dest", backup.string()}});
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.value["copied"], 0) << "without verify a copy of the right length is kept";

  const auto before = test::restore_backup(backup, kKey);
  ASSERT_TRUE(before.answer.ok) << before.answer.message();
  // The damaged file still counts among the three: its entry is restored from the index, and only
  // its blob is left out.
  EXPECT_EQ(before.answer.value["files"], 3);
  EXPECT_EQ(before.answer.value["damaged"], nlohmann::json::array({damaged}));
  EXPECT_EQ(before.files.at("note.txt"), kFiles.at("note.txt"));
  // For a file that cannot be read back, the fixture gives the error message in angle brackets in
  // place of the contents.
  EXPECT_EQ(before.files.at("três.bin"), "<" + std::string(msg::blobMissing) + ">");

  const auto verified = runner.call("backup_vault", {{"dest", backup.string()}, {"verify", true}});
  ASSERT_TRUE(verified.ok) << verified.message();
  // One copy only: the two sound blobs pass the check and are not written again.
  EXPECT_EQ(verified.value["copied"], 1);
  const auto after = test::restore_backup(backup, kKey);
  ASSERT_TRUE(after.answer.ok);
  EXPECT_EQ(after.answer.value["damaged"], nlohmann::json::array());
  EXPECT_EQ(after.files, kFiles);
}

TEST(Backup, RefusesAFolderThatIsNotABackupOfThisVaultAndLeavesItUntouched) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  // The id is kept because one case below needs a blob name that this vault would really use.
  const auto ids = test::hide_files(runner, home, {{"mine.txt", "in this vault"}});

  // Another vault's backup, under the same key.
  test::TempDir other_home;
  const fs::path other_backup = other_home / "backup";
  {
    // The inner scope ends this runner before its backup is copied as a test case.
    test::Runner other(other_home.path());
    ASSERT_TRUE(other.call("create_vault", {{"key", kKey}}).ok);
    test::hide_files(other, other_home, {{"theirs.txt", "in another vault"}});
    ASSERT_TRUE(other.call("backup_vault", {{"dest", other_backup.string()}}).ok);
  }
  struct Case {
    const char* name;
    // Fills a destination folder that exists and is empty.
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"a folder of documents", [](const fs::path& d) { test::write_text(d / "report.txt", "quarterly"); }},
      {"a backup of another vault", [&](const fs::path& d) { fs::copy(other_backup, d, fs::copy_options::recursive); }},
      {"an index that does not open",
       [](const fs::path& d) {
         // A file with the index's name is not enough; it has to open as an index of this vault.
         test::write_text(d / "index.vq", "not sealed");
         fs::create_directories(d / "files");
       }},
      {"a files folder with another name in it",
       [&](const fs::path& d) {
         fs::create_directories(d / "files");
         // The blob name is one of this vault's own, so it is the photo beside it that must cause
         // the refusal. There is no index here to show that the folder is a backup.
         test::write_text(d / "files" / (ids.at("mine.txt") + ".vq"), "looks like ours");
         test::write_text(d / "files" / "holiday.jpg", "a photo");
       }},
      {"blobs of ids this vault does not have",
       [](const fs::path& d) {
         fs::create_directories(d / "files");
         // A well-formed blob name whose id is unknown to this vault, again without an index.
         test::write_text(d / "files" / "0123456789abcdef0123456789abcdef.vq", "someone's");
       }},
      {"a folder named files that is a file", [](const fs::path& d) { test::write_text(d / "files", "text"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir place;
    const fs::path dest = place / "dest";
    fs::create_directories(dest);
    c.make(dest);
    // Taken before the call and compared after it, so a refusal that had already created or
    // removed something would show.
    const auto before = test::tree_of(dest);
    EXPECT_EQ(runner.call("backup_vault", {{"dest", dest.string()}}).message(), msg::notBackup);
    EXPECT_EQ(test::tree_of(dest), before);
  }
  // What may become a backup: nothing yet, an empty folder, a run cut short
  // before its index.
  test::TempDir place;
  fs::create_directories(place / "empty");
  fs::create_directories(place / "started" / "files");
  // For the first of these neither folder exists, so the run has to create both levels. The last
  // has only an empty files folder.
  for (const fs::path& dest : {place / "missing" / "deeper", place / "empty", place / "started"}) {
    SCOPED_TRACE(dest.string());
    const auto made = runner.call("backup_vault", {{"dest", dest.string()}});
    ASSERT_TRUE(made.ok) << made.message();
    EXPECT_EQ(made.value["copied"], 1);
  }
  // The run above completed this backup. Taking away its index and header and adding a .part file
  // under the vault's own id gives the state of a run that was stopped early, which must be
  // accepted again.
  test::write_text(place / "started" / "files" / (ids.at("mine.txt") + ".part"), "cut short");
  fs::remove(place / "started" / "index.vq");
  fs::remove(place / "started" / "vault.json");
  EXPECT_TRUE(runner.call("backup_vault", {{"dest", (place / "started").string()}}).ok);
}

TEST(Backup, RefusesFoldersInsideTheVaultOrTheTemporaryFolderLockedOrNot) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  test::hide_files(runner, home, {{"a.txt", "a"}});
  fs::create_directories(runner.temp_dir());
  // The links lie outside both folders and lead into them, so comparing the given path as text
  // would not be enough.
  fs::create_symlink(runner.vault_dir(), home / "link-to-vault");
  fs::create_symlink(runner.temp_dir(), home / "link-to-temp");
  struct Case {
    std::string dest;
    std::string_view message;
  };
  // Folders in or beside the vault come first, written plainly, with a .. in the path and through
  // links. The name x does not exist, yet x/../vault must be seen as the vault itself. A relative
  // path and the root are bad destinations, and a NUL in the name gives the write error.
  const Case cases[] = {
      {runner.vault_dir().string(), msg::backupInside},
      {(runner.vault_dir() / "files").string(), msg::backupInside},
      {(runner.vault_dir() / "new" / "deeper").string(), msg::backupInside},
      {(runner.vault_dir().parent_path() / "x" / ".." / "vault").string(), msg::backupInside},
      {(runner.temp_dir() / "sub").string(), msg::backupInside},
      {runner.vault_dir().string() + ".restoring", msg::backupInside},
      {(home / "link-to-vault").string(), msg::backupInside},
      {(home / "link-to-vault" / "sub").string(), msg::backupInside},
      {(home / "link-to-temp").string(), msg::backupInside},
      {"relative/backup", msg::badDest},
      {"/", msg::badDest},
      {(home / "with").string() + std::string(1, '\0') + "nul", msg::backupWrite},
  };
  const auto vault_before = test::tree_of(runner.vault_dir());
  // The unlocked round has to come first, since nothing unlocks the vault again. Apart from the
  // two links handled below, a locked vault must give the same message, so these paths are judged
  // before the lock is.
  for (const bool locked : {false, true}) {
    if (locked) {
      ASSERT_TRUE(runner.call("lock").ok);
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.dest << (locked ? " (locked)" : ""));
      const auto refused = runner.call("backup_vault", {{"dest", c.dest}});
      // A link as the last name is resolved once the vault is open: the
      // folder it leads to is created or opened only then.
      if (locked && (c.dest.ends_with("link-to-vault") || c.dest.ends_with("link-to-temp"))) {
        EXPECT_EQ(refused.message(), msg::locked);
        continue;
      }
      EXPECT_EQ(refused.message(), c.message);
    }
  }
  EXPECT_EQ(test::tree_of(runner.vault_dir()), vault_before);
  // The refusal has to come before any missing folder on the way to the destination is created.
  EXPECT_FALSE(fs::exists(runner.vault_dir() / "new"));
}

// A cancel asked for during a backup stops it between chunks: the backup
// still restores the old set and no transient copy is left in it.
TEST(Backup, ACancelledBackupLeavesTheOldBackupWholeAndNoTransientCopy) {
  test::TempDir home;
  const fs::path backup = home / "backup";
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  // Kept as the expected result: after a cancel the backup must restore exactly this set, without
  // the large file.
  const test::FileSet old = {{"a.txt", "first"}};
  test::hide_files(runner, home, old);
  ASSERT_TRUE(runner.call("backup_vault", {{"dest", backup.string()}}).ok);
  // At 96 MiB the copy should take long enough for the cancel to arrive while it is under way.
  test::hide_files(runner, home, {{"large.bin", varied(96 << 20)}});

  // send returns without waiting for the answer, which call would do, so the cancel can follow
  // while the backup runs.
  runner.send("backup_vault", {{"dest", backup.string()}});
  // Most often while the large blob is being copied; earlier or later must hold too.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  runner.send("cancel");
  std::vector<nlohmann::json> lines;
  // Two requests bring two answers. Their order is not fixed, so both are read and then searched
  // for the cancelled error.
  for (int i = 0; i < 2; ++i) lines.push_back(nlohmann::json::parse(runner.next_line()));
  const bool cancelled = std::ranges::any_of(
      lines, [](const nlohmann::json& line) { return line.contains("err") && line["err"] == msg::cancelled; });
  // Checked for either outcome, whether the backup was cancelled or ran to its end.
  for (const auto& item : fs::directory_iterator(backup / "files"))
    EXPECT_NE(item.path().extension(), ".part") << item.path();
  const auto restored = test::restore_backup(backup, kKey);
  ASSERT_TRUE(restored.answer.ok) << restored.answer.message();
  if (cancelled) {
    EXPECT_EQ(restored.files, old);
  } else {
    EXPECT_EQ(restored.files.size(), 2u) << "the backup ended before the cancel came";
  }
  // Both outcomes pass, so the test report records which one this run had.
  RecordProperty("cancelled", cancelled ? 1 : 0);
}

// The recovery key goes with the backup: a vault restored from it opens with
// the code too. One the vault no longer has is taken out of the backup.
TEST(Backup, TheRecoveryFileIsCopiedAfterTheHeaderAndGoesWhenTheVaultsGoes) {
  test::TempDir home;
  const fs::path backup = home / "backup";
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  test::hide_files(runner, home, {{"a.txt", "a"}});
  const auto code = runner.call("create_recovery_key");
  ASSERT_TRUE(code.ok) << code.message();
  ASSERT_TRUE(runner.call("backup_vault", {{"dest", backup.string()}}).ok);
  // The recovery file goes into the backup unchanged, so the two texts must be equal.
  EXPECT_EQ(test::read_text(backup / "recovery.json"), test::read_text(runner.vault_dir() / "recovery.json"));
  {
    test::TempDir fresh;
    test::Runner other(fresh.path());
    ASSERT_TRUE(other.call("restore_vault", {{"source", backup.string()}, {"key", kKey}}).ok);
    // The restore leaves the vault unlocked; it is locked so that the code has to open it.
    ASSERT_TRUE(other.call("lock").ok);
    // The answer to create_recovery_key is the code itself, and recovering with it also sets a new
    // key.
    const auto recovered = other.call("recover_with_code", {{"code", code.value}, {"new", "a key after recovery"}});
    EXPECT_TRUE(recovered.ok) << recovered.message();
  }
  ASSERT_TRUE(runner.call("remove_recovery_key").ok);
  // The second run has to notice that the vault's recovery file is gone and remove the copy made
  // by the first.
  ASSERT_TRUE(runner.call("backup_vault", {{"dest", backup.string()}}).ok);
  EXPECT_FALSE(fs::exists(backup / "recovery.json")) << "a removed code must not go on opening the backup";
}

TEST(RestoreVault, RefusalsLeaveNoVault) {
  test::TempDir home;
  const fs::path backup = home / "backup";
  {
    test::Runner runner(home.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    test::hide_files(runner, home, {{"a.txt", "a"}});
    ASSERT_TRUE(runner.call("backup_vault", {{"dest", backup.string()}}).ok);
  }
  fs::create_directories(home / "empty");
  struct Case {
    const char* name;
    std::string source;
    std::string key;
    std::string_view message;
  };
  const Case cases[] = {
      {"wrong key", backup.string(), "not the key at all", msg::wrongKey},
      {"a folder with no backup", (home / "empty").string(), kKey, msg::noBackup},
      {"no such folder", (home / "missing").string(), kKey, msg::noBackup},
      {"a NUL in the name", backup.string() + std::string(1, '\0'), kKey, msg::noBackup},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a home of its own, so something left behind by one refusal cannot change the
    // result of the next.
    test::TempDir fresh;
    test::Runner runner(fresh.path());
    EXPECT_EQ(runner.call("restore_vault", {{"source", c.source}, {"key", c.key}}).message(), c.message);
    EXPECT_EQ(runner.call("status").value, "none");
    EXPECT_FALSE(fs::exists(runner.vault_dir()));
    // The folder beside the vault, where a restore does its work, must be gone as well.
    EXPECT_FALSE(fs::exists(runner.vault_dir().string() + ".restoring"));
  }
  // Where a vault exists, locked or not, it is never replaced.
  test::Runner runner(home.path());
  const auto vault_before = test::tree_of(runner.vault_dir());
  // A new runner starts with the vault locked, so the first round tests the locked state and the
  // second unlocks it.
  for (const bool unlocked : {false, true}) {
    if (unlocked) {
      ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
    }
    EXPECT_EQ(runner.call("restore_vault", {{"source", backup.string()}, {"key", kKey}}).message(), msg::restoreExists);
  }
  EXPECT_EQ(test::tree_of(runner.vault_dir()), vault_before);
  // A folder in the vault's place that is not a vault (no header) is not replaced either.
  test::TempDir fresh;
  // The folder is put where the runner expects its vault, and this has to happen before the runner
  // starts.
  fs::create_directories(fresh / "data" / "com.ostrinaworks.app" / "vault" / "files");
  test::write_text(fresh / "data" / "com.ostrinaworks.app" / "vault" / "files" / "kept.vq", "kept");
  test::Runner other(fresh.path());
  EXPECT_EQ(other.call("restore_vault", {{"source", backup.string()}, {"key", kKey}}).message(), msg::restoreExists);
  EXPECT_EQ(test::read_text(other.vault_dir() / "files" / "kept.vq"), "kept");
  EXPECT_FALSE(fs::exists(other.vault_dir().string() + ".restoring"));
}

TEST(RestoreVault, AFolderLeftByAnInterruptedRestoreIsRemovedAtTheNextStart) {
  test::TempDir home;
  const fs::path left = home / "data" / "com.ostrinaworks.app" / "vault.restoring";
  // Must exist before the runner is created, because the cleanup belongs to its start.
  fs::create_directories(left / "files");
  test::write_text(left / "index.vq", "half a vault");
  test::Runner runner(home.path());
  // The half-written folder must not be taken for a vault. The answer also shows that the start is
  // over, so the check below does not run too early.
  EXPECT_EQ(runner.call("status").value, "none");
  EXPECT_FALSE(fs::exists(left));
}

}  // namespace
}  // namespace mv::app
