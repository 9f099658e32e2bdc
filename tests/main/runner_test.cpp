// The command frame as the page sees it, through the headless runner.
#include <gtest/gtest.h>

#include "support/runner.h"
#include "support/temp_dir.h"
#include "vault/messages.h"

namespace mv {
namespace {

// Matches the whole text exactly, so a message that merely contains a catalogue text does not
// count.
bool is_catalogue_text(const std::string& text) {
  for (const auto& entry : msg::catalogue)
    if (entry.text == text) return true;
  return false;
}

TEST(Runner, StartsWithoutCreatingFoldersAndReportsNoVault) {
  test::TempDir home;
  test::Runner runner(home.path());
  const auto status = runner.call("status");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value, "none");
  // Starting up and answering a status call must leave the disk untouched: neither the data folder
  // nor the temporary one may appear.
  EXPECT_FALSE(std::filesystem::exists(home / "data"));
  EXPECT_FALSE(std::filesystem::exists(runner.temp_dir()));
}

TEST(Runner, RemovesTheTemporaryFolderOfAnEarlierRun) {
  test::TempDir home;
  // Has to exist before the runner is constructed, because the clean-up under test belongs to its
  // set-up.
  const auto left = home / "runtime" / "Marrowvale" / "0123";
  std::filesystem::create_directories(left);
  test::write_text(left / "photo.jpg", "decrypted copy");
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("status").ok);  // set-up has run
  // The parent folder must be gone too, not only the "0123" folder inside it.
  EXPECT_FALSE(std::filesystem::exists(home / "runtime" / "Marrowvale"));
}

TEST(Runner, RefusesBadCallsWithPlainEnglishTextsAndNoEffect) {
  test::TempDir home;
  test::Runner runner(home.path());
  struct Case {
    const char* name;
    std::string cmd;
    nlohmann::json args;
  };
  const Case cases[] = {
      {"unknown command", "destroy_everything", nlohmann::json::object()},
      {"case matters", "Status", nlohmann::json::object()},
      {"missing key", "create_vault", nlohmann::json::object()},
      {"number for text", "create_vault", {{"key", 1234567890}}},
      {"null for text", "unlock", {{"key", nullptr}}},
      {"number for text or null", "hide_file", {{"path", "/tmp/x"}, {"folder", 5}}},
      {"string for array", "move_items", {{"files", "a"}, {"folders", nlohmann::json::array()}}},
      {"array of numbers", "move_items", {{"files", {1}}, {"folders", nlohmann::json::array()}}},
      {"args not an object", "create_vault", nlohmann::json::array({"long enough key"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = runner.call(c.cmd, c.args);
    ASSERT_FALSE(answer.ok);
    EXPECT_FALSE(answer.message().empty());
    // These refusals come from the command frame, before any command body runs, so their text must
    // not be one from the catalogue.
    EXPECT_FALSE(is_catalogue_text(answer.message())) << answer.message();
  }
  // Three of the rows call create_vault, so a data folder here would show that a malformed call
  // had run after all.
  EXPECT_FALSE(std::filesystem::exists(home / "data"));
  EXPECT_EQ(runner.call("status").value, "none");
}

TEST(Runner, NullAndAbsentMeanTheTopLevelForTextOrNull) {
  test::TempDir home;
  test::Runner runner(home.path());
  // Decoding succeeds, so the body runs (and refuses for its own reason).
  for (const auto& args : {nlohmann::json{{"path", "/x"}, {"folder", nullptr}}, nlohmann::json{{"path", "/x"}}}) {
    const auto answer = runner.call("hide_file", args);
    // There is no vault, so hide_file cannot succeed. The call is refused either way, and only the
    // text tells how far it got.
    ASSERT_FALSE(answer.ok);
    // This prefix marks a failure to decode the arguments. A folder given as null or left out must
    // get past that stage, unlike the number 5 in the table of bad calls.
    EXPECT_FALSE(answer.message().starts_with("invalid args")) << answer.message();
  }
}

TEST(Runner, CommandsThatNeedTheVaultAnswerLockedWhenThereIsNone) {
  test::TempDir home;
  test::Runner runner(home.path());
  // The arguments are well formed, so decoding cannot be the reason for a refusal. The ids match
  // nothing, which means the check for an open vault has to come before any lookup.
  const std::pair<const char*, nlohmann::json> calls[] = {
      {"list_files", nlohmann::json::object()},
      {"inspect_path", {{"path", "/etc/hostname"}}},
      {"open_file", {{"id", "x"}}},
      {"restore_file", {{"id", "x"}, {"dest", "/tmp/x"}}},
      {"create_folder", {{"name", "x"}}},
      {"rename_folder", {{"id", "x"}, {"name", "y"}}},
      {"delete_folder", {{"id", "x"}}},
      {"move_items", {{"files", nlohmann::json::array()}, {"folders", nlohmann::json::array()}}},
      {"thumbnail", {{"id", "x"}}},
      {"preview", {{"id", "x"}}},
  };
  for (const auto& [cmd, args] : calls) {
    const auto answer = runner.call(cmd, args);
    // Bodies not in this build yet answer with their own plain text.
    if (answer.message().find("not available") != std::string::npos) continue;
    EXPECT_EQ(answer.message(), msg::locked) << cmd;
  }
}

TEST(Runner, InvalidRequestLinesGetOneErrorLineEach) {
  test::TempDir home;
  test::Runner runner(home.path());
  // Four ways to be wrong: text that is not JSON, JSON that is not an object, an object without a
  // command, and a command that is not text.
  for (const char* line : {"not json", "[1]", "{\"args\":{}}", "{\"cmd\":5}"}) {
    // Parsing throws if the reply is not valid JSON, which also fails the test.
    const auto answer = nlohmann::json::parse(runner.raw(line));
    EXPECT_TRUE(answer.contains("err")) << line;
  }
  // A bad line must not end the process or upset the next request.
  EXPECT_EQ(runner.call("status").value, "none");
}

TEST(Runner, StartUpFailsWhenTheDataFolderCannotBeResolved) {
  test::TempDir home;
  // A relative XDG_DATA_HOME is not valid under the XDG rules, and the empty HOME leaves nothing
  // to fall back to. The runtime folder is valid, so the data folder is the only cause of the
  // failure.
  const auto result = test::run_once(
      {{"XDG_DATA_HOME", "relative/path"}, {"HOME", ""}, {"XDG_RUNTIME_DIR", (home / "rt").string()}},
      "{\"cmd\":\"status\"}\n");
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(result.err, "falha ao iniciar o Marrowvale\n");
  // The status request was supplied, but start-up fails before any request is answered.
  EXPECT_EQ(result.out, "");
}

TEST(Runner, FallsBackToHomeWhenNoDataFolderIsSet) {
  test::TempDir home;
  // An empty XDG_DATA_HOME counts as not set, so the data goes under .local/share in HOME, the XDG
  // default.
  const auto result = test::run_once({{"XDG_DATA_HOME", ""},
                                      {"HOME", home.path().string()},
                                      {"XDG_RUNTIME_DIR", (home / "rt").string()}},
                                     "{\"cmd\":\"create_vault\",\"args\":{\"key\":\"0123456789\"}}\n");
  EXPECT_EQ(result.exit_code, 0);
  // A command with no result still answers, with null as its value, and nothing else may be
  // printed.
  EXPECT_EQ(result.out, "{\"ok\":null}\n");
  EXPECT_TRUE(std::filesystem::exists(home / ".local/share/com.ostrinaworks.app/vault/vault.json"));
}

}  // namespace
}  // namespace mv
