// Creating, locking and unlocking a vault through the headless runner.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "base/messages.h"
#include "library/layer.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::library {
namespace {

// A failed stat leaves the zeroed struct as it was, so a missing path gives mode 0. No expected
// mode here is 0, so the comparison fails cleanly instead of reading garbage.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The mask drops the file type bits, so folders and files compare against plain permission
  // values.
  return st.st_mode & 0777;
}

TEST(Lifecycle, CreateLockUnlockRoundTrip) {
  test::TempDir home;
  test::Runner runner(home.path());
  EXPECT_EQ(runner.call("status").value, "none");

  // Nine characters are refused here, and a key of ten spaces is accepted in the next test.
  // Together they pin the minimum at ten.
  EXPECT_EQ(runner.call("create_vault", {{"key", "123456789"}}).message(), msg::minKey);
  EXPECT_FALSE(std::filesystem::exists(runner.vault_dir())) << "a refused key creates nothing";

  ASSERT_TRUE(runner.call("create_vault", {{"key", "chave-ação1"}}).ok);
  EXPECT_EQ(runner.call("status").value, "unlocked");
  EXPECT_EQ(mode_of(runner.vault_dir()), 0700u);
  EXPECT_EQ(mode_of(runner.vault_dir() / "files"), 0700u);
  EXPECT_EQ(mode_of(runner.vault_dir() / "vault.json"), 0600u);
  EXPECT_EQ(mode_of(runner.vault_dir() / "index.vq"), 0600u);

  // "short" would break the key rule too, so the message shows which check answered.
  EXPECT_EQ(runner.call("create_vault", {{"key", "short"}}).message(), msg::exists)
      << "the existence check comes before the key rule";

  EXPECT_TRUE(runner.call("lock").ok);
  // Locking a locked vault succeeds and changes nothing, so callers need not ask for the status
  // first.
  EXPECT_TRUE(runner.call("lock").ok);
  EXPECT_EQ(runner.call("status").value, "locked");
  // This key differs from the right one in its last character only.
  EXPECT_EQ(runner.call("unlock", {{"key", "chave-ação2"}}).message(), msg::wrongKey);
  EXPECT_EQ(runner.call("status").value, "locked");
  ASSERT_TRUE(runner.call("unlock", {{"key", "chave-ação1"}}).ok);
  EXPECT_EQ(runner.call("status").value, "unlocked");

  // A wrong key while unlocked leaves the vault unlocked.
  EXPECT_EQ(runner.call("unlock", {{"key", "0000000000"}}).message(), msg::wrongKey);
  EXPECT_EQ(runner.call("status").value, "unlocked");
}

TEST(Lifecycle, UnlockAfterTheIndexWasDeletedGivesAnEmptyLibrary) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", "          "}}).ok);  // ten spaces are a key
  ASSERT_TRUE(runner.call("lock").ok);
  // The index goes while the vault is locked, so the next unlock must accept the key from the
  // header alone.
  std::filesystem::remove(runner.vault_dir() / "index.vq");
  ASSERT_TRUE(runner.call("unlock", {{"key", "          "}}).ok);
  EXPECT_EQ(runner.call("status").value, "unlocked");
  EXPECT_FALSE(std::filesystem::exists(runner.vault_dir() / "index.vq")) << "unlock writes nothing";
}

TEST(Lifecycle, UnlockFailuresInOrder) {
  test::TempDir home;
  test::Runner runner(home.path());
  EXPECT_EQ(runner.call("unlock", {{"key", "any key at all"}}).message(), msg::noVault);
  ASSERT_TRUE(runner.call("create_vault", {{"key", "a good long key"}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);

  // The key is right and the header intact, so the failure comes from the index. The vault must
  // stay locked instead of opening half read.
  test::write_text(runner.vault_dir() / "index.vq", std::string(27, 'x'));
  EXPECT_EQ(runner.call("unlock", {{"key", "a good long key"}}).message(), msg::indexCorrupt);
  EXPECT_EQ(runner.call("status").value, "locked");

  // The index is still damaged from the step above. Answering corrupt instead of indexCorrupt
  // shows that the header is judged first.
  test::write_text(runner.vault_dir() / "vault.json", "");
  EXPECT_EQ(runner.call("status").value, "locked") << "a damaged header still means a vault exists";
  EXPECT_EQ(runner.call("unlock", {{"key", "a good long key"}}).message(), msg::corrupt);
}

// A header that cannot be read as a small regular file is no vault to open:
// the unlock answers (instead of blocking on a FIFO or running out of memory
// on a sparse giant) and the runner goes on answering.
TEST(Lifecycle, UnreadableHeadersAnswerNoVault) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", "a good long key"}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);
  const auto header = runner.vault_dir() / "vault.json";
  const auto kept = runner.vault_dir() / "kept.json";
  // The real header is moved aside, not deleted. It serves as the link's target in the last case
  // and is put back at the end to prove the vault still opens.
  std::filesystem::rename(header, kept);

  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(header.c_str(), 0600), 0); }},
      {"a sparse 8 TiB file",
       [&] {
         // truncate needs an existing file, so one byte is written first.
         test::write_text(header, "{");
         // The shift is done in off_t because 8 << 40 does not fit an int. The file gets its
         // length without its blocks being written.
         ASSERT_EQ(::truncate(header.c_str(), off_t{8} << 40), 0);
       }},
      {"a link to the real header", [&] { std::filesystem::create_symlink(kept, header); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left. On the first pass nothing is there, which remove reports
    // without throwing. For a link it removes the link and leaves kept.json alone.
    std::filesystem::remove(header);
    c.arrange();
    // The key is the right one, so only the kind of file at the header's path can cause the
    // refusal.
    EXPECT_EQ(runner.call("unlock", {{"key", "a good long key"}}).message(), msg::noVault);
    EXPECT_EQ(runner.call("status").value, "locked");
  }
  std::filesystem::remove(header);
  std::filesystem::rename(kept, header);
  EXPECT_TRUE(runner.call("unlock", {{"key", "a good long key"}}).ok);
}

TEST(Lifecycle, FailedIndexWriteLeavesNoVault) {
  test::TempDir home;
  test::Runner runner(home.path());
  // A folder where the transient index file must be created.
  std::filesystem::create_directories(runner.vault_dir() / "index.tmp");
  // The vault folder already exists here, made as the parent of index.tmp. The answer is io and
  // not exists, so a bare folder does not count as a vault.
  EXPECT_EQ(runner.call("create_vault", {{"key", "a good long key"}}).message(), msg::io);
  EXPECT_FALSE(std::filesystem::exists(runner.vault_dir() / "vault.json"));
  EXPECT_FALSE(std::filesystem::exists(runner.vault_dir() / "index.vq"));
  EXPECT_EQ(runner.call("status").value, "none");

  // The blocking folder is empty, so a plain remove is enough.
  std::filesystem::remove(runner.vault_dir() / "index.tmp");
  ASSERT_TRUE(runner.call("create_vault", {{"key", "a good long key"}}).ok) << "creation can be retried";
}

TEST(Lifecycle, FailedHeaderWriteRemovesTheIndexAgain) {
  test::TempDir home;
  test::Runner runner(home.path());
  // This time the header's transient file is blocked while the index's path is free, so creation
  // fails at a later step than in the test above.
  std::filesystem::create_directories(runner.vault_dir() / "vault.tmp");
  EXPECT_EQ(runner.call("create_vault", {{"key", "a good long key"}}).message(), msg::io);
  EXPECT_FALSE(std::filesystem::exists(runner.vault_dir() / "vault.json"));
  EXPECT_FALSE(std::filesystem::exists(runner.vault_dir() / "index.vq"));
  EXPECT_EQ(runner.call("status").value, "none");
}

TEST(Lifecycle, LockRemovesTheTemporaryFolder) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", "a good long key"}}).ok);
  // The folder has a subfolder with a file in it, so locking has to delete recursively.
  std::filesystem::create_directories(runner.temp_dir() / "abc");
  test::write_text(runner.temp_dir() / "abc" / "copy.txt", "plain");
  ASSERT_TRUE(runner.call("lock").ok);
  EXPECT_FALSE(std::filesystem::exists(runner.temp_dir()));
}

TEST(Lifecycle, EndOfInputLocksAndClearsTheTemporaryFolder) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", "a good long key"}}).ok);
  std::filesystem::create_directories(runner.temp_dir() / "abc");
  // No lock call is made, so ending the input must do the cleanup by itself.
  EXPECT_EQ(runner.finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(runner.temp_dir()));
}

}  // namespace
}  // namespace mv::library
