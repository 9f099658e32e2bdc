// Changing the key through the headless runner: refused calls change nothing,
// and a change leaves every file readable under the new key only.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/layer.h"
#include "base/base64.h"
#include "base/messages.h"
#include "format/crypto.h"
#include "format/header.h"
#include "support/header_files.h"
#include "support/hex.h"
#include "support/left_in_memory.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs change_key against real vaults in a runner and judges it by the header file, the other
// files of the vault, and which key text unlocks afterwards. A refusal must leave the header text
// as it was; a successful change must rewrite the header and nothing else, because the files
// depend on a master key that the header holds wrapped under the key text. Two tests prepare the
// header from outside, one by wrapping the master key again under lighter parameters, the other by
// copying in another vault's header. The last test looks for key texts in the runner's memory
// after a lock.
constexpr const char* kOld = "a chave de antes";
constexpr const char* kNew = "uma chave nova, 2";

using test::all_but_header;
using test::header_of;

// One runner goes through the whole table, so the rows are sorted by state: none, then locked,
// then unlocked. Rows with two faults fix the order of the checks: a wrong old key with "short" on
// a locked vault answers locked, and a wrong old key with the nine characters "123456789" answers
// minKey, not wrongKey.
TEST(KeyChange, RefusedCallsAnswerInOrderAndChangeNothing) {
  test::TempDir home;
  test::Runner runner(home.path());
  const struct {
    const char* state;  // none, locked or unlocked
    std::string old_key;
    std::string new_key;
    std::string_view answer;
  } cases[] = {
      {"none", kOld, kNew, msg::locked},
      {"locked", "wrong key text", "short", msg::locked},
      {"locked", kOld, kNew, msg::locked},
      {"unlocked", "wrong key text", "123456789", msg::minKey},
      {"unlocked", kOld, "ééééééééé", msg::minKey},  // 18 bytes, 9 scalar values
      {"unlocked", kOld, "", msg::minKey},
      {"unlocked", "wrong key text", kNew, msg::wrongKey},
      {"unlocked", "", kNew, msg::wrongKey},
      {"unlocked", std::string(kOld) + " ", kNew, msg::wrongKey},
  };
  // Empty until a vault exists, which is how the "none" row skips the header comparison below.
  std::string header_text;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " old=" + c.old_key + " new=" + c.new_key);
    const std::string status = runner.call("status").value;
    // Setup runs only when the state has to change, so rows sharing a state also share one header
    // text, and a change made by an earlier refusal would still show in a later row.
    if (status != c.state) {
      if (status == "none") {
        ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
      }
      if (std::string(c.state) == "locked") {
        ASSERT_TRUE(runner.call("lock").ok);
      }
      // Asks for the status again because create_vault leaves the vault unlocked; the value read
      // at the top of the loop may be out of date by now.
      if (std::string(c.state) == "unlocked" && runner.call("status").value == "locked") {
        ASSERT_TRUE(runner.call("unlock", {{"key", kOld}}).ok);
      }
      header_text = test::read_text(runner.vault_dir() / kHeaderFileName);
    }
    EXPECT_EQ(runner.call("change_key", {{"old", c.old_key}, {"new", c.new_key}}).message(), c.answer);
    if (!header_text.empty()) {
      EXPECT_EQ(test::read_text(runner.vault_dir() / kHeaderFileName), header_text);
    }
  }
  // The old key has to open the vault after a lock too, when the master key must come from the
  // header on disk again.
  ASSERT_TRUE(runner.call("lock").ok);
  EXPECT_TRUE(runner.call("unlock", {{"key", kOld}}).ok);
}

TEST(KeyChange, TheNewKeyOpensEveryFileAndTheOldOneNoLonger) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
  // An empty file, a short one, and one of 1048576 + 7 = 1048583 bytes, just past 1 MiB.
  const std::map<std::string, std::string> contents = {
      {"empty.txt", ""}, {"small.txt", "palavras guardadas"}, {"two chunks.bin", std::string((1 << 20) + 7, 'z')}};
  std::map<std::string, std::string> ids;
  for (const auto& [name, content] : contents) {
    test::write_text(home / name, content);
    const auto hidden = runner.call("hide_file", {{"path", (home / name).string()}});
    ASSERT_TRUE(hidden.ok) << hidden.message();
    ids[name] = hidden.value["id"];
  }
  // Taken after the last hide_file, so that any difference found later comes from change_key
  // alone.
  const auto untouched = all_but_header(runner.vault_dir());
  const Header before = header_of(runner.vault_dir());

  ASSERT_TRUE(runner.call("change_key", {{"old", kOld}, {"new", kNew}}).ok);
  EXPECT_EQ(all_but_header(runner.vault_dir()), untouched) << "no blob, thumbnail or index is rewritten";
  const Header after = header_of(runner.vault_dir());
  // The wrapped key would differ under a new key text even with the old salt and nonce, so those
  // two are compared separately to show that both were drawn afresh.
  EXPECT_NE(after.salt, before.salt);
  EXPECT_NE(after.nonce, before.nonce);
  EXPECT_NE(after.wrapped_key, before.wrapped_key);
  EXPECT_TRUE(runner.call("list_files").ok) << "the vault stays unlocked";

  // Without this lock the session would still hold the master key, and the new header would not be
  // put to the test.
  ASSERT_TRUE(runner.call("lock").ok);
  EXPECT_EQ(runner.call("unlock", {{"key", kOld}}).message(), msg::wrongKey);
  ASSERT_TRUE(runner.call("unlock", {{"key", kNew}}).ok);
  for (const auto& [name, content] : contents) {
    const auto dest = home / ("back " + name);
    const auto restored = runner.call("restore_file", {{"id", ids[name]}, {"dest", dest.string()}});
    ASSERT_TRUE(restored.ok) << name << ": " << restored.message();
    EXPECT_EQ(test::read_text(dest), content) << name;
  }
}

// A vault made with lighter parameters than today's gets today's with its new key.
TEST(KeyChange, OlderParametersAreUpgraded) {
  test::TempDir home;
  fs::path vault_dir;
  {
    // This runner lives in its own scope so that it is gone before the header is rewritten from
    // the test; vault_dir is kept because the path is needed afterwards.
    test::Runner runner(home.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
    vault_dir = runner.vault_dir();
  }
  // Rewrap the same master key under lighter parameters, as an older version would have.
  SecretString old_text{std::string(kOld)};
  const auto master = read_header_and_unwrap(vault_dir, old_text);
  ASSERT_TRUE(master);
  Header light = header_of(vault_dir);
  // The salt stays while the parameters change, so the same key text now derives a different
  // wrapping key. The old nonce and wrapped key no longer fit and have to be replaced along with
  // the parameters.
  light.kdf = {4096, 1, 1};
  const auto salt = base64_decode(light.salt);
  ASSERT_TRUE(salt);
  const auto kek = derive_kek(kOld, salt->span(), light.kdf);
  ASSERT_TRUE(kek);
  // The bytes not given are zero. A fixed nonce will do here because this wrapping key encrypts
  // just this one message.
  const std::array<std::uint8_t, kNonceSize> nonce{1, 2, 3};
  // The label goes in as associated data and must be the one used when unwrapping, or the unlock
  // below would fail authentication.
  const auto wrapped = aead_encrypt(*kek, nonce, as_bytes(kKeyLabel), master->span());
  ASSERT_TRUE(wrapped);
  light.nonce = base64_encode(nonce);
  light.wrapped_key = base64_encode(wrapped->span());
  ASSERT_TRUE(write_header(vault_dir, light));

  test::Runner runner(home.path());
  // Also proves the handmade header: if it were malformed, the test would stop here and not blame
  // change_key.
  ASSERT_TRUE(runner.call("unlock", {{"key", kOld}}).ok);
  ASSERT_TRUE(runner.call("change_key", {{"old", kOld}, {"new", kNew}}).ok);
  const Header upgraded = header_of(vault_dir);
  // A default KdfParams stands for today's values, so this keeps holding when the defaults are
  // raised.
  EXPECT_EQ(upgraded.kdf.m_cost, KdfParams{}.m_cost);
  EXPECT_EQ(upgraded.kdf.t_cost, KdfParams{}.t_cost);
  EXPECT_EQ(upgraded.kdf.p_cost, KdfParams{}.p_cost);
  ASSERT_TRUE(runner.call("lock").ok);
  EXPECT_TRUE(runner.call("unlock", {{"key", kNew}}).ok);
}

// A header swapped under the open vault for another vault's: the other key
// opens that header but not this vault's master key, and wrapping what it
// opens would leave this vault's files under a key nobody holds.
TEST(KeyChange, AKeyThatOpensAnotherVaultsHeaderIsRefused) {
  test::TempDir other_home;
  {
    test::Runner other(other_home.path());
    ASSERT_TRUE(other.call("create_vault", {{"key", "the other vault's key"}}).ok);
  }
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
  const auto own = test::read_text(runner.vault_dir() / kHeaderFileName);
  // The other runner no longer exists to be asked for its vault_dir, so the path is spelled out
  // from that home folder, which outlives it.
  const auto swapped =
      test::read_text(other_home / "data" / "com.ostrinaworks.app" / "vault" / std::string(kHeaderFileName));
  test::write_text(runner.vault_dir() / kHeaderFileName, swapped);
  // The old key given here does open the header on disk, so unwrapping successfully is not enough:
  // what comes out must also match the master key of the vault that is open.
  EXPECT_EQ(runner.call("change_key", {{"old", "the other vault's key"}, {"new", kNew}}).message(), msg::wrongKey);
  EXPECT_EQ(test::read_text(runner.vault_dir() / kHeaderFileName), swapped);
  test::write_text(runner.vault_dir() / kHeaderFileName, own);
}

TEST(KeyChange, NeitherKeyTextRemainsInTheProcess) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "sanitizer builds keep freed blocks in quarantine instead of wiping them";
#endif
  test::TempDir home;
  test::Runner runner(home.path());
  const std::string& first = test::kFirstKey;
  const std::string& refused = test::kRefusedKey;
  const std::string& second = test::kSecondKey;
  ASSERT_TRUE(runner.call("create_vault", {{"key", first}}).ok);
  // Getting wrongKey and not minKey shows that the new text passed the length check, so both texts
  // went as far as the attempt to unwrap.
  EXPECT_EQ(runner.call("change_key", {{"old", refused}, {"new", refused + "x"}}).message(), msg::wrongKey);
  EXPECT_EQ(runner.call("change_key", {{"old", first}, {"new", "short"}}).message(), msg::minKey);
  ASSERT_TRUE(runner.call("change_key", {{"old", first}, {"new", second}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);
  // Holds the texts of refused calls as well as accepted ones, since an early return must wipe its
  // copies too. The scan comes after the lock and while the runner is still alive, because it
  // reads that process by its pid.
  const std::vector<std::string> needles = {first, refused, refused + "x", second};
  test::expect_none_left(runner.pid(), needles);
}

}  // namespace
}  // namespace mv::app
