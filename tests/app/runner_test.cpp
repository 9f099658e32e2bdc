// The command frame as the page sees it, through the headless runner.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "app/layer.h"
#include "base/messages.h"
#include "support/fake_desktop.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

bool is_catalogue_text(const std::string& text) {
  for (const auto& entry : msg::catalogue)
    if (entry.text == text) return true;
  return false;
}

// The vault's parent folder, which holds the one-writer lock, is all it makes.
TEST(Runner, StartsWithoutCreatingTheVaultAndReportsNoVault) {
  test::TempDir home;
  test::Runner runner(home.path());
  const auto status = runner.call("status");
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.value, "none");
  EXPECT_FALSE(std::filesystem::exists(runner.vault_dir()));
  EXPECT_TRUE(std::filesystem::is_empty(runner.vault_dir().parent_path()));
  EXPECT_FALSE(std::filesystem::exists(runner.temp_dir()));
}

TEST(Runner, RemovesTheTemporaryFolderOfAnEarlierRun) {
  test::TempDir home;
  const auto left = home / "runtime" / "Marrowvale" / "0123";
  std::filesystem::create_directories(left);
  test::write_text(left / "photo.jpg", "decrypted copy");
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("status").ok);  // set-up has run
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
    EXPECT_FALSE(is_catalogue_text(answer.message())) << answer.message();
  }
  EXPECT_FALSE(std::filesystem::exists(runner.vault_dir()));
  EXPECT_EQ(runner.call("status").value, "none");
}

TEST(Runner, NullAndAbsentMeanTheTopLevelForTextOrNull) {
  test::TempDir home;
  test::Runner runner(home.path());
  // Decoding succeeds, so the body runs (and refuses for its own reason).
  for (const auto& args : {nlohmann::json{{"path", "/x"}, {"folder", nullptr}}, nlohmann::json{{"path", "/x"}}}) {
    const auto answer = runner.call("hide_file", args);
    ASSERT_FALSE(answer.ok);
    EXPECT_FALSE(answer.message().starts_with("invalid args")) << answer.message();
  }
}

TEST(Runner, CommandsThatNeedTheVaultAnswerLockedWhenThereIsNone) {
  test::TempDir home;
  test::Runner runner(home.path());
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

// Checks that need no key answer before "locked", in a locked vault as in none.
TEST(Runner, ArgumentChecksThatNeedNoKeyComeBeforeLocked) {
  test::TempDir home;
  test::Runner runner(home.path());
  const struct {
    const char* cmd;
    nlohmann::json args;
    std::string_view answer;
  } cases[] = {
      {"restore_file", {{"id", "x"}, {"dest", "/"}}, msg::badDest},
      {"restore_file", {{"id", "x"}, {"dest", "relative.txt"}}, msg::badDest},
      {"restore_file", {{"id", "x"}, {"dest", (runner.vault_dir() / "index.vq").string()}}, msg::badDest},
      {"restore_file", {{"id", "x"}, {"dest", (home.path() / "a.txt").string()}}, msg::locked},
      {"create_folder", {{"name", " "}}, msg::nameEmpty},
      {"create_folder", {{"name", "ok"}}, msg::locked},
      {"rename_folder", {{"id", "x"}, {"name", ""}}, msg::nameEmpty},
      {"rename_folder", {{"id", "x"}, {"name", "ok"}}, msg::locked},
  };
  for (const bool with_vault : {false, true}) {
    if (with_vault) {
      ASSERT_TRUE(runner.call("create_vault", {{"key", "correct horse"}}).ok);
      ASSERT_TRUE(runner.call("lock").ok);
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump() + (with_vault ? " (locked)" : " (no vault)"));
      EXPECT_EQ(runner.call(c.cmd, c.args).message(), c.answer);
    }
  }
}

// Requests sent together answer in the order asked, each with its id.
TEST(Runner, AnswersEchoTheRequestsIdsInOrder) {
  test::TempDir home;
  test::Runner runner(home.path());
  runner.send_raw(R"({"id":1,"cmd":"status"})");
  runner.send_raw(R"({"id":"two","cmd":"create_vault","args":{"key":"correct horse"}})");
  runner.send_raw(R"({"cmd":"status"})");
  runner.send_raw(R"({"id":null,"cmd":"list_files"})");
  runner.send_raw(R"({"id":5,"cmd":3})");
  EXPECT_EQ(runner.next_line(), R"({"id":1,"ok":"none"})");
  EXPECT_EQ(runner.next_line(), R"({"id":"two","ok":null})");
  EXPECT_EQ(runner.next_line(), R"({"ok":"unlocked"})");
  EXPECT_EQ(runner.next_line(), R"({"id":null,"ok":{"folders":[],"files":[]}})");
  EXPECT_EQ(runner.next_line(), R"({"id":5,"err":"invalid request: \"cmd\" must be a string"})");
}

// The runner reads on while a hide runs: a cancel reaches it, and the file
// stays where it was.
TEST(Runner, ACancelStopsTheRunningHideThatReportsItsProgress) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", "correct horse"}}).ok);
  const auto source = home.path() / "large.bin";
  { std::ofstream(source).put('x'); }
  std::filesystem::resize_file(source, std::uint64_t{512} << 20);  // read as zeros, written in full

  runner.send_raw(
      nlohmann::json{{"id", 7}, {"progress", true}, {"cmd", "hide_file"}, {"args", {{"path", source}}}}.dump());
  const auto first = nlohmann::json::parse(runner.next_line());
  ASSERT_TRUE(first.contains("progress")) << first;
  runner.send_raw(R"({"id":"c","cmd":"cancel"})");

  std::uint64_t done = first["progress"]["done"];
  bool cancel_answered = false;
  nlohmann::json answer;
  while (answer.is_null() || !cancel_answered) {
    const auto line = nlohmann::json::parse(runner.next_line());
    if (line.contains("progress")) {
      EXPECT_EQ(line["progress"]["id"], 7);
      EXPECT_EQ(line["progress"]["total"], std::uint64_t{512} << 20);
      EXPECT_GE(line["progress"]["done"].get<std::uint64_t>(), done);
      done = line["progress"]["done"];
    } else if (line["id"] == "c") {
      EXPECT_EQ(line, nlohmann::json::parse(R"({"id":"c","ok":null})"));
      cancel_answered = true;
    } else {
      answer = line;
    }
  }
  EXPECT_EQ(answer, (nlohmann::json{{"id", 7}, {"err", msg::cancelled}}));
  EXPECT_EQ(std::filesystem::file_size(source), std::uint64_t{512} << 20);
  EXPECT_EQ(runner.call("list_files").value["files"].size(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(runner.vault_dir() / "files"));
}

TEST(Runner, InvalidRequestLinesGetOneErrorLineEach) {
  test::TempDir home;
  test::Runner runner(home.path());
  for (const char* line : {"not json", "[1]", "{\"args\":{}}", "{\"cmd\":5}"}) {
    const auto answer = nlohmann::json::parse(runner.raw(line));
    EXPECT_TRUE(answer.contains("err")) << line;
  }
  EXPECT_EQ(runner.call("status").value, "none");
}

TEST(Runner, StartUpFailsWhenTheDataFolderCannotBeResolved) {
  test::TempDir home;
  const auto result =
      test::run_once({{"XDG_DATA_HOME", "relative/path"}, {"HOME", ""}, {"XDG_RUNTIME_DIR", (home / "rt").string()}},
                     "{\"cmd\":\"status\"}\n");
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(result.err, "falha ao iniciar o Marrowvale\n");
  EXPECT_EQ(result.out, "");
}

TEST(Runner, FallsBackToHomeWhenNoDataFolderIsSet) {
  test::TempDir home;
  const auto result = test::run_once(
      {{"XDG_DATA_HOME", ""}, {"HOME", home.path().string()}, {"XDG_RUNTIME_DIR", (home / "rt").string()}},
      "{\"cmd\":\"create_vault\",\"args\":{\"key\":\"0123456789\"}}\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "{\"ok\":null}\n");
  EXPECT_TRUE(std::filesystem::exists(home / ".local/share/com.ostrinaworks.app/vault/vault.json"));
}

// A file opened from the vault, in its temporary decrypted copy. `runner`
// must have been started with `desktop`'s environment.
std::filesystem::path open_a_copy(test::Runner& runner, const test::FakeDesktop& desktop,
                                  const std::filesystem::path& home) {
  EXPECT_TRUE(runner.call("create_vault", {{"key", "chave de teste longa"}}).ok);
  test::write_text(home / "note.txt", "private words\n");
  const auto hidden = runner.call("hide_file", {{"path", (home / "note.txt").string()}});
  EXPECT_TRUE(hidden.ok) << hidden.message();
  const auto opened = runner.call("open_file", {{"id", hidden.value["id"]}});
  EXPECT_TRUE(opened.ok) << opened.message();
  std::string handed = desktop.wait_for_record();
  if (!handed.empty()) handed.pop_back();  // the newline
  if (handed.starts_with("file://")) handed.erase(0, 7);
  return handed;
}

// Logout and shutdown send SIGTERM; a terminal sends HUP or INT. The runner
// ends as at the end of its input: locked, opened copies deleted.
TEST(Runner, TerminationSignalsLockAndDeleteTheOpenedCopies) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    test::FakeDesktop desktop;
    desktop.register_default("text/plain");
    test::TempDir home;
    test::Runner runner(home.path(), desktop.env());
    const auto copy = open_a_copy(runner, desktop, home.path());
    ASSERT_EQ(test::read_text(copy), "private words\n");

    ASSERT_EQ(::kill(runner.pid(), signal), 0);
    EXPECT_EQ(runner.wait_for_exit(), 0);  // input still open: the signal alone ends it
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(std::filesystem::exists(runner.temp_dir()));
  }
}

// A signal during a command: the command finishes and answers, the requests
// waiting behind it are never read, and the vault is locked. The command here
// is an open whose program (xdg-open) runs until the test lets it go.
TEST(Runner, ATerminationSignalLetsTheRunningCommandFinishAndNoOtherStart) {
  const std::string key = "chave de teste longa";
  test::TempDir home;
  test::TempDir desktop;
  std::filesystem::create_directories(desktop / "bin");
  test::write_text(desktop / "bin/xdg-open", "#!/bin/sh\ntouch '" + (desktop / "started").string() +
                                                 "'\nwhile [ ! -e '" + (desktop / "release").string() +
                                                 "' ]; do sleep 0.05; done\n");
  std::filesystem::permissions(desktop / "bin/xdg-open", std::filesystem::perms::owner_all);
  // No default program anywhere: the launcher falls back to xdg-open.
  const std::map<std::string, std::string> env = {{"PATH", (desktop / "bin").string() + ":/usr/bin:/bin"},
                                                  {"XDG_DATA_DIRS", (desktop / "none").string()},
                                                  {"XDG_CONFIG_HOME", (desktop / "none").string()}};
  {
    test::Runner runner(home.path(), env);
    ASSERT_TRUE(runner.call("create_vault", {{"key", key}}).ok);
    test::write_text(home / "note.txt", "private words\n");
    const auto hidden = runner.call("hide_file", {{"path", (home / "note.txt").string()}});
    ASSERT_TRUE(hidden.ok) << hidden.message();

    runner.send("open_file", {{"id", hidden.value["id"]}});
    while (!std::filesystem::exists(desktop / "started")) ::usleep(20000);
    runner.send("create_folder", {{"name", "after the signal"}});
    ASSERT_EQ(::kill(runner.pid(), SIGTERM), 0);
    test::write_text(desktop / "release", "");

    EXPECT_EQ(runner.next_line(), "{\"ok\":null}");  // the open's own answer
    EXPECT_EQ(runner.wait_for_exit(), 0);
    EXPECT_FALSE(std::filesystem::exists(runner.temp_dir()));
  }
  test::Runner again(home.path(), env);
  ASSERT_TRUE(again.call("unlock", {{"key", key}}).ok);
  EXPECT_TRUE(again.call("create_folder", {{"name", "after the signal"}}).ok) << "the waiting request ran";
}

// A core file would hold the key and whatever was decrypted; swap could hold
// the master key long after the process ended.
TEST(Runner, StartsWithoutCoreDumpsAndWithTheKeyHolderLockedInMemory) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("status").ok);  // start-up has run
  const std::string proc = "/proc/" + std::to_string(runner.pid());
  std::string line;
  bool core_limit_seen = false;
  for (std::ifstream limits(proc + "/limits"); std::getline(limits, line);) {
    if (!line.starts_with("Max core file size")) continue;
    core_limit_seen = true;
    EXPECT_NE(line.find(" 0 "), std::string::npos) << line;
    EXPECT_EQ(line.find("unlimited"), std::string::npos) << line;
  }
  EXPECT_TRUE(core_limit_seen);
#ifdef MARROWVALE_SANITIZED
  // The sanitizer's allocator maps the heap in its own way, and locking may
  // fail there; failing to lock is allowed, only the core limit is checked.
  return;
#endif

  std::string locked;
  for (std::ifstream status(proc + "/status"); std::getline(status, line);)
    if (line.starts_with("VmLck:")) locked = line;
  EXPECT_EQ(locked.find(" 0 kB"), std::string::npos) << locked;
  // The kernel's own pages (vvar) carry "dd" too: the same mapping must be locked.
  bool locked_and_left_out_of_dumps = false;
  for (std::ifstream smaps(proc + "/smaps"); std::getline(smaps, line);) {
    line += ' ';
    if (line.starts_with("VmFlags:") && line.find(" lo ") != std::string::npos &&
        line.find(" dd ") != std::string::npos)
      locked_and_left_out_of_dumps = true;
  }
  EXPECT_TRUE(locked_and_left_out_of_dumps);
}

// The program that shows an opened copy, found through the desktop's default
// or through xdg-open, complains with the copy's name on its stdout and stderr:
// nothing of it may reach ours (the journal) or the answers.
TEST(Runner, TheOpenedProgramWritesNothingToOurStreams) {
  for (const bool through_xdg_open : {false, true}) {
    SCOPED_TRACE(through_xdg_open ? "xdg-open" : "desktop's default program");
    test::FakeDesktop desktop;
    if (through_xdg_open)
      desktop.install_xdg_open();
    else
      desktop.register_default("text/plain");
    test::TempDir home;
    const auto errors = home / "stderr.txt";
    {
      test::Runner runner(home.path(), desktop.env(), errors);
      const auto copy = open_a_copy(runner, desktop, home.path());
      ASSERT_FALSE(copy.empty());
      // The program has written its complaint before its record.
      EXPECT_EQ(runner.call("status").value, "unlocked");
    }
    EXPECT_EQ(test::read_text(errors).find(test::FakeDesktop::kComplaint), std::string::npos)
        << test::read_text(errors);
  }
}

}  // namespace
}  // namespace mv::app
