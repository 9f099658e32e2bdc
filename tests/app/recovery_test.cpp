// The recovery key through the headless runner: a code that opens the vault
// with a new key, refused calls that change nothing, and no code or key text
// left in the process after lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/layer.h"
#include "base/messages.h"
#include "format/header.h"
#include "format/recovery_file.h"
#include "support/process_memory.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;

// Follows a recovery code through its life: created in an open vault, used on a locked one to set
// a new key, replaced, removed, or saved to a file. The recovery file is a second wrapping of the
// master key beside the header, so using a code rewrites the header and leaves the recovery file
// as it was. The refusal tests keep copies of both files and compare them after the calls. Other
// tests swap or damage the recovery file on disk, and the last one searches the runner's memory
// for codes and keys. A successful recover_with_code leaves the vault unlocked, which several
// tests rely on for their next step.
constexpr const char* kOld = "the key that was forgotten";
constexpr const char* kNew = "the key chosen after, 7";
constexpr const char* kThird = "and a third key, 1234";

// Every file of the vault but the header, by name: what a recovery leaves alone.
std::map<std::string, std::string> all_but_header(const fs::path& vault_dir) {
  // Keyed by the path relative to the vault, so a file that is added, removed or renamed makes two
  // snapshots differ just as changed content does. The recovery file is included.
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(vault_dir)) {
    if (!item.is_regular_file() || item.path().filename() == kHeaderFileName) continue;
    files[fs::relative(item.path(), vault_dir).string()] = test::read_text(item.path());
  }
  return files;
}

// The code as a user might type it back: lower case, spaces for dashes.
std::string retyped(std::string code) {
  // "AB-CD" becomes "ab cd". The cast to unsigned char is needed because tolower is undefined for
  // negative values.
  for (char& c : code) c = c == '-' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return code;
}

// Takes one vault through two recoveries and a key change between them, checking after each step
// which key text opens it.
TEST(Recovery, ACodeOpensTheVaultWithANewKeyAndKeepsWorking) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
  const std::map<std::string, std::string> contents = {{"small.txt", "palavras guardadas"},
                                                       {"two chunks.bin", std::string((1 << 20) + 7, 'z')}};
  std::map<std::string, std::string> ids;
  for (const auto& [name, content] : contents) {
    test::write_text(home / name, content);
    const auto hidden = runner.call("hide_file", {{"path", (home / name).string()}});
    ASSERT_TRUE(hidden.ok) << hidden.message();
    ids[name] = hidden.value["id"];
  }
  const auto none = runner.call("recovery_key_status");
  ASSERT_TRUE(none.ok) << none.message();
  // Without a recovery key the creation time is 0 and not absent, so a reader may rely on both
  // members being there.
  EXPECT_EQ(none.value, nlohmann::json({{"exists", false}, {"created", 0}}));

  const auto created = runner.call("create_recovery_key");
  ASSERT_TRUE(created.ok) << created.message();
  const std::string code = created.value.get<std::string>();
  const auto status = runner.call("recovery_key_status");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value["exists"], true);
  EXPECT_GT(status.value["created"].get<std::uint64_t>(), 0u);
  const std::string header_text = test::read_text(runner.vault_dir() / kHeaderFileName);
  EXPECT_EQ(test::read_text(runner.vault_dir() / kHeaderFileName), header_text);
  EXPECT_EQ(test::read_text(runner.vault_dir() / kRecoveryFileName).find(code), std::string::npos)
      << "the code itself is never stored";
  // The file is one the health check does not take for a stray.
  const auto health = runner.call("check_vault");
  ASSERT_TRUE(health.ok);
  EXPECT_TRUE(health.value["problems"].empty()) << health.value.dump();

  ASSERT_TRUE(runner.call("lock").ok);
  // Taken after the code was created, so the recovery file is in the snapshot and using the code
  // must not alter it.
  const auto untouched = all_but_header(runner.vault_dir());
  // Uses the lower-case form with spaces; the second recovery below uses the code exactly as
  // shown, so both spellings are covered.
  const auto recovered = runner.call("recover_with_code", {{"code", retyped(code)}, {"new", kNew}});
  ASSERT_TRUE(recovered.ok) << recovered.message();
  EXPECT_EQ(all_but_header(runner.vault_dir()), untouched) << "only the header is rewritten";
  // Recovery opens the vault by itself; no unlock call was made since the lock.
  EXPECT_EQ(runner.call("status").value, "unlocked");
  const Header header = parse_header(test::read_text(runner.vault_dir() / kHeaderFileName)).value();
  // Parsing the new header and writing it out again must give the same text, which would fail on
  // an extra member, a different order or other spacing.
  EXPECT_EQ(serialize_header(header), test::read_text(runner.vault_dir() / kHeaderFileName))
      << "the header keeps its layout";

  ASSERT_TRUE(runner.call("lock").ok);
  // The forgotten key must stop working: recovery replaces the header's wrapping and does not add
  // one beside it.
  EXPECT_EQ(runner.call("unlock", {{"key", kOld}}).message(), msg::wrongKey);
  ASSERT_TRUE(runner.call("unlock", {{"key", kNew}}).ok);
  for (const auto& [name, content] : contents) {
    const auto dest = home / ("back " + name);
    const auto restored = runner.call("restore_file", {{"id", ids[name]}, {"dest", dest.string()}});
    ASSERT_TRUE(restored.ok) << name << ": " << restored.message();
    EXPECT_EQ(test::read_text(dest), content) << name;
  }
  // The code still works after it was used, and after a key change.
  ASSERT_TRUE(runner.call("change_key", {{"old", kNew}, {"new", kThird}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);
  // The code opens the master key directly and does not depend on the current key text, so it
  // outlives both its own use and the change to kThird. This call also sets the first key again,
  // which is why kOld opens the vault at the end.
  ASSERT_TRUE(runner.call("recover_with_code", {{"code", code}, {"new", kOld}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);
  EXPECT_EQ(runner.call("unlock", {{"key", kThird}}).message(), msg::wrongKey);
  EXPECT_TRUE(runner.call("unlock", {{"key", kOld}}).ok);
}

TEST(Recovery, ANewCodeReplacesTheOldAndRemovingEndsBoth) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
  // Neither code has been used when the second is made, so the first can only have been ended by
  // its replacement.
  const std::string first = runner.call("create_recovery_key").value.get<std::string>();
  const std::string second = runner.call("create_recovery_key").value.get<std::string>();
  ASSERT_NE(first, second);
  ASSERT_TRUE(runner.call("lock").ok);
  EXPECT_EQ(runner.call("recover_with_code", {{"code", first}, {"new", kNew}}).message(), msg::wrongCode);
  // Leaves the vault unlocked, which remove_recovery_key below needs.
  ASSERT_TRUE(runner.call("recover_with_code", {{"code", second}, {"new", kNew}}).ok);

  ASSERT_TRUE(runner.call("remove_recovery_key").ok);
  EXPECT_FALSE(fs::exists(runner.vault_dir() / kRecoveryFileName));
  EXPECT_EQ(runner.call("recovery_key_status").value["exists"], false);
  // A second removal is reported and not silently accepted.
  EXPECT_EQ(runner.call("remove_recovery_key").message(), msg::noRecovery);
  ASSERT_TRUE(runner.call("lock").ok);
  // This code was right until the removal. The answer is noRecovery and not wrongCode because
  // there is no longer a file to try it on.
  EXPECT_EQ(runner.call("recover_with_code", {{"code", second}, {"new", kThird}}).message(), msg::noRecovery);
  // Removing the recovery key leaves the header alone: the key set through the code still opens
  // the vault.
  EXPECT_TRUE(runner.call("unlock", {{"key", kNew}}).ok);
}

// Each stage removes one obstacle so that the next check can answer: no vault, then no recovery
// file, then a new key that is too short, then a wrong code. The commands that manage the recovery
// key answer locked both without a vault and with a locked one.
TEST(Recovery, RefusedCallsAnswerInOrderAndChangeNothing) {
  test::TempDir home;
  test::Runner runner(home.path());
  EXPECT_EQ(runner.call("recover_with_code", {{"code", "ABCD"}, {"new", kNew}}).message(), msg::noVault);
  for (const char* command : {"create_recovery_key", "remove_recovery_key", "recovery_key_status"})
    EXPECT_EQ(runner.call(command).message(), msg::locked) << command;
  ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);
  // "ABCD" would be a wrong code as well, but a missing recovery file is reported first.
  EXPECT_EQ(runner.call("recover_with_code", {{"code", "ABCD"}, {"new", kNew}}).message(), msg::noRecovery);
  for (const char* command : {"create_recovery_key", "remove_recovery_key", "recovery_key_status"})
    EXPECT_EQ(runner.call(command).message(), msg::locked) << command;
  ASSERT_TRUE(runner.call("unlock", {{"key", kOld}}).ok);
  const std::string code = runner.call("create_recovery_key").value.get<std::string>();
  ASSERT_TRUE(runner.call("lock").ok);

  std::string one_off = code;
  // Replaces the first character by one that is sure to differ, keeping the length, so this row
  // tests a wrong code and not a malformed one.
  one_off[0] = one_off[0] == 'A' ? 'B' : 'A';
  // The row with both texts empty expects minKey, which puts the length check of the new key ahead
  // of the code. The rows after it have an acceptable key and vary the code: one character
  // changed, one missing, one too many, none at all.
  const struct {
    std::string code;
    std::string new_key;
    std::string_view answer;
  } cases[] = {
      {code, "123456789", msg::minKey},
      {code, "ééééééééé", msg::minKey},  // 18 bytes, 9 scalar values
      {"", "", msg::minKey},
      {one_off, kNew, msg::wrongCode},
      {code.substr(0, code.size() - 1), kNew, msg::wrongCode},
      {code + "2", kNew, msg::wrongCode},
      {"", kNew, msg::wrongCode},
      {kOld, kNew, msg::wrongCode},  // the key is not a code
  };
  const std::string header_text = test::read_text(runner.vault_dir() / kHeaderFileName);
  const std::string recovery_text = test::read_text(runner.vault_dir() / kRecoveryFileName);
  for (const auto& c : cases) {
    SCOPED_TRACE("code=" + c.code + " new=" + c.new_key);
    EXPECT_EQ(runner.call("recover_with_code", {{"code", c.code}, {"new", c.new_key}}).message(), c.answer);
    // Checked after each row, because a refused recovery must not leave the vault open even when
    // the code itself was right, as in the first rows.
    EXPECT_EQ(runner.call("status").value, "locked");
    EXPECT_EQ(test::read_text(runner.vault_dir() / kHeaderFileName), header_text);
    EXPECT_EQ(test::read_text(runner.vault_dir() / kRecoveryFileName), recovery_text);
  }
  EXPECT_TRUE(runner.call("unlock", {{"key", kOld}}).ok);
}

// Another vault's recovery file planted beside this header: its code opens it,
// but what it opens is another master key, and a header wrapping that would
// leave this vault's files under a key nobody holds.
TEST(Recovery, AnotherVaultsRecoveryFileIsRefused) {
  test::TempDir other_home;
  std::string other_code;
  fs::path other_recovery;
  {
    test::Runner other(other_home.path());
    ASSERT_TRUE(other.call("create_vault", {{"key", "the other vault's key"}}).ok);
    other_code = other.call("create_recovery_key").value.get<std::string>();
    // The file can still be copied after this runner is gone, because other_home belongs to the
    // outer scope.
    other_recovery = other.vault_dir() / kRecoveryFileName;
  }
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);
  // copy_file does not overwrite by default, so this also relies on the vault having no recovery
  // file of its own yet.
  fs::copy_file(other_recovery, runner.vault_dir() / kRecoveryFileName);
  const std::string header_text = test::read_text(runner.vault_dir() / kHeaderFileName);
  // Code and file fit each other, so the unwrapping succeeds; the refusal has to come from
  // comparing the result with what belongs to this vault. To the caller it looks like any wrong
  // code.
  EXPECT_EQ(runner.call("recover_with_code", {{"code", other_code}, {"new", kNew}}).message(), msg::wrongCode);
  EXPECT_EQ(test::read_text(runner.vault_dir() / kHeaderFileName), header_text);
  EXPECT_TRUE(runner.call("unlock", {{"key", kOld}}).ok);
}

// A planted link or a damaged file under the recovery file's name is never
// followed or taken for a wrapping.
TEST(Recovery, APlantedOrDamagedRecoveryFileOpensNothing) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
  const std::string code = runner.call("create_recovery_key").value.get<std::string>();
  ASSERT_TRUE(runner.call("lock").ok);
  const fs::path recovery = runner.vault_dir() / kRecoveryFileName;
  const std::string good = test::read_text(recovery);
  test::write_text(home / "elsewhere.json", good);
  // The answers tell the kinds of damage apart: a link is refused as io though its target is a
  // good copy, text that does not parse is corrupt, and a well-formed file whose wrapping does not
  // open is wrongCode.
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string_view answer;
  } cases[] = {
      {"a link to a good copy",
       [&] {
         fs::remove(recovery);
         fs::create_symlink(home / "elsewhere.json", recovery);
       },
       msg::io},
      {"not JSON", [&] { test::write_text(recovery, "{"); }, msg::corrupt},
      {"a flipped byte in the wrapping",
       [&] {
         std::string text = good;
         // The searched text is 16 characters long, so adding 20 lands on the fifth character of
         // the value. Swapping one letter for another keeps it valid base64, which leaves the
         // failure to the unwrapping and not to the decoding.
         const auto at = text.find("\"wrapped_key\": \"") + 20;
         text[at] = text[at] == 'A' ? 'B' : 'A';
         test::write_text(recovery, text);
       },
       msg::wrongCode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the name before each case. Otherwise the case after the link could write through it
    // into elsewhere.json.
    fs::remove(recovery);
    c.plant();
    EXPECT_EQ(runner.call("recover_with_code", {{"code", code}, {"new", kNew}}).message(), c.answer);
    EXPECT_EQ(runner.call("status").value, "locked");
  }
  fs::remove(recovery);
  test::write_text(recovery, good);
  // The same code works once the good text is back, so the refusals above came from the planted
  // files and changed nothing for good.
  EXPECT_TRUE(runner.call("recover_with_code", {{"code", code}, {"new", kNew}}).ok);
}

// The code kept as a file, where the user chose, as an exported header is:
// exactly the code as shown; a mistyped code or a place inside the vault is refused.
TEST(Recovery, ACodeIsSavedAsAFileOnlyAsShownAndOutsideTheVault) {
  // Saving needs an unlocked vault, a code that matches and a destination outside the vault's own
  // folders. The temporary folder counts as one of those, and a destination folder that does not
  // exist is not created.
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kOld}}).ok);
  const std::string code = runner.call("create_recovery_key").value.get<std::string>();
  const struct {
    std::string code;
    fs::path dest;
    std::string_view answer;  // empty: saved
  } cases[] = {
      {code, home / "recovery code.txt", ""},
      {retyped(code), home / "retyped.txt", ""},
      {code.substr(1), home / "short.txt", msg::wrongCode},
      {code, runner.vault_dir() / "code.txt", msg::badDest},
      {code, runner.temp_dir() / "code.txt", msg::badDest},
      {code, home / "no such folder" / "code.txt", msg::cantSave},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest.string());
    const auto saved = runner.call("save_recovery_code", {{"code", c.code}, {"dest", c.dest.string()}});
    // message() is empty for a call that succeeded, so one comparison serves the saved and the
    // refused rows alike.
    EXPECT_EQ(saved.message(), c.answer);
    if (c.answer.empty()) {
      // The retyped row expects this text too: what is written is the code as it was shown, with
      // capitals and dashes, plus a newline, not what the user typed.
      EXPECT_EQ(test::read_text(c.dest), code + "\n");
      // Only the owner may read or write the file, since its content alone is enough to open the
      // vault.
      EXPECT_EQ(fs::status(c.dest).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    } else {
      // A refusal must not leave an empty or partial file at the chosen place.
      EXPECT_FALSE(fs::exists(c.dest));
    }
  }
  ASSERT_TRUE(runner.call("lock").ok);
  EXPECT_EQ(runner.call("save_recovery_code", {{"code", code}, {"dest", (home / "locked.txt").string()}}).message(),
            msg::locked);
}

TEST(Recovery, NoCodeOrKeyTextRemainsInTheProcessAfterLock) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "sanitizer builds keep freed blocks in quarantine instead of wiping them";
#endif
  test::TempDir home;
  test::Runner runner(home.path());
  // Long, unusual phrases, so that a match in memory can hardly be there by chance.
  const std::string first = "Orchid-basalt-Quince-5820-first";
  const std::string refused = "Lantern-fjord-Walnut-1147-refused";
  const std::string second = "Mosaic-tundra-Pepper-6603-second";
  ASSERT_TRUE(runner.call("create_vault", {{"key", first}}).ok);
  // Two codes are made so that the replaced one is searched for as well; it no longer opens
  // anything, but it passed through the process twice, here and in the refused recovery.
  const std::string replaced = runner.call("create_recovery_key").value.get<std::string>();
  const std::string code = runner.call("create_recovery_key").value.get<std::string>();
  ASSERT_TRUE(runner.call("save_recovery_code", {{"code", code}, {"dest", (home / "code.txt").string()}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);
  // The calls cover the ways out: a wrong code with a long enough key, a right code with a short
  // key, and a success with the retyped form.
  EXPECT_EQ(runner.call("recover_with_code", {{"code", replaced}, {"new", refused}}).message(), msg::wrongCode);
  EXPECT_EQ(runner.call("recover_with_code", {{"code", code}, {"new", "short"}}).message(), msg::minKey);
  ASSERT_TRUE(runner.call("recover_with_code", {{"code", retyped(code)}, {"new", second}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);
  // The code without its dashes, a form the process may hold while it reads what was typed.
  auto symbols_of = [](std::string text) {
    std::erase(text, '-');
    return text;
  };
  // Each spelling is listed because the search looks for exact text: a copy without dashes would
  // not match the code as shown. The runner must still be running here, as its memory is read by
  // pid.
  const std::vector<std::string> needles = {
      first, refused, second, code, symbols_of(code), retyped(code), symbols_of(replaced), replaced};
  // Reports each text that is found and goes on, so one run names them all.
  for (const auto& needle : test::needles_in_process(runner.pid(), needles))
    ADD_FAILURE() << "still in memory: " << needle;
}

}  // namespace
}  // namespace mv::app
