// One vault, one writer: a second process on the same vault, through the
// headless runner, refuses every command and leaves the first one's work alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/layer.h"
#include "base/messages.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "chave de teste longa";

// A default-less desktop whose fallback opener, xdg-open, records the file it
// is handed and leaves a viewer behind that runs until the test lets it go,
// as a viewer the user leaves open would.
class LingeringViewer {
 public:
  LingeringViewer() {
    fs::create_directories(dir_ / "bin");
    test::write_text(dir_ / "bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + (dir_ / "handed").string() +
                                                "'\n( while [ ! -e '" + (dir_ / "release").string() +
                                                "' ]; do sleep 0.05; done ) &\n");
    fs::permissions(dir_ / "bin/xdg-open", fs::perms::owner_all);
  }
  ~LingeringViewer() { test::write_text(dir_ / "release", ""); }

  std::map<std::string, std::string> env() const {
    return {{"PATH", (dir_ / "bin").string() + ":/usr/bin:/bin"},
            {"XDG_DATA_DIRS", (dir_ / "none").string()},
            {"XDG_CONFIG_HOME", (dir_ / "none").string()}};
  }

  // The path of the opened copy the viewer was handed.
  fs::path wait_for_copy() const {
    for (int i = 0; i < 500 && !fs::exists(dir_ / "handed"); ++i) ::usleep(20000);
    std::string handed = test::read_text(dir_ / "handed");
    if (handed.starts_with("file://")) handed.erase(0, 7);
    return handed;
  }

 private:
  test::TempDir dir_;
};

// Hides `name` (holding `text`) from `home` and answers its id.
std::string hide(test::Runner& runner, const fs::path& home, const std::string& name, const std::string& text) {
  test::write_text(home / name, text);
  const auto hidden = runner.call("hide_file", {{"path", (home / name).string()}});
  EXPECT_TRUE(hidden.ok) << hidden.message();
  return hidden.ok ? hidden.value["id"].get<std::string>() : std::string();
}

std::vector<std::string> listed_names(test::Runner& runner) {
  const auto listing = runner.call("list_files");
  EXPECT_TRUE(listing.ok) << listing.message();
  std::vector<std::string> names;
  if (listing.ok)
    for (const auto& file : listing.value["files"]) names.push_back(file["name"].get<std::string>());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SingleWriter, ASecondRunnerRefusesEveryCommandAndTheFirstLosesNothing) {
  test::TempDir home;
  LingeringViewer viewer;
  test::Runner first(home.path(), viewer.env());
  ASSERT_TRUE(first.call("create_vault", {{"key", kKey}}).ok);
  const auto one = hide(first, home.path(), "one.txt", "first words\n");
  ASSERT_TRUE(first.call("open_file", {{"id", one}}).ok);
  const auto copy = viewer.wait_for_copy();
  ASSERT_EQ(test::read_text(copy), "first words\n");

  test::write_text(home / "two.txt", "second words\n");
  {
    test::Runner second(home.path(), viewer.env());
    const std::pair<const char*, nlohmann::json> calls[] = {
        {"status", nlohmann::json::object()},
        {"unlock", {{"key", kKey}}},
        {"hide_file", {{"path", (home / "two.txt").string()}}},
        {"create_folder", {{"name", "Pasta"}}},
        {"check_vault", nlohmann::json::object()},
        {"lock", nlohmann::json::object()},
        {"cancel", nlohmann::json::object()},
        {"create_vault", {{"key", kKey}}},
        {"no_such_command", nlohmann::json::object()},
    };
    for (const auto& [cmd, args] : calls) {
      const auto answer = second.call(cmd, args);
      EXPECT_FALSE(answer.ok) << cmd;
      EXPECT_EQ(answer.message(), msg::alreadyOpen) << cmd;
    }
    EXPECT_EQ(second.finish(), 0);
  }
  EXPECT_EQ(test::read_text(home / "two.txt"), "second words\n") << "a refused hide keeps its source";
  EXPECT_EQ(test::read_text(copy), "first words\n") << "the first's opened copy survives the second";

  // The first still works on the vault it unlocked, and all of its work is kept.
  EXPECT_EQ(first.call("status").value, "unlocked");
  hide(first, home.path(), "two.txt", "second words\n");
  EXPECT_EQ(listed_names(first), (std::vector<std::string>{"one.txt", "two.txt"}));
  EXPECT_EQ(first.finish(), 0);

  test::Runner later(home.path());
  ASSERT_TRUE(later.call("unlock", {{"key", kKey}}).ok);
  EXPECT_EQ(listed_names(later), (std::vector<std::string>{"one.txt", "two.txt"}));
  const auto restored = later.call("restore_file", {{"id", one}, {"dest", (home / "back.txt").string()}});
  ASSERT_TRUE(restored.ok) << restored.message();
  EXPECT_EQ(test::read_text(home / "back.txt"), "first words\n");
}

// However the holder ends, the next start has the vault, even while a program
// the holder started for an opened file is still running.
TEST(SingleWriter, TheLockEndsWithItsProcess) {
  enum class End { input_closed, killed };
  for (const End end : {End::input_closed, End::killed}) {
    SCOPED_TRACE(end == End::killed ? "killed" : "input closed");
    test::TempDir home;
    LingeringViewer viewer;
    {
      test::Runner holder(home.path(), viewer.env());
      ASSERT_TRUE(holder.call("create_vault", {{"key", kKey}}).ok);
      ASSERT_TRUE(holder.call("open_file", {{"id", hide(holder, home.path(), "a.txt", "words")}}).ok);
      viewer.wait_for_copy();  // the viewer runs on
      if (end == End::killed) {
        holder.kill();
      } else {
        EXPECT_EQ(holder.finish(), 0);
      }
    }
    test::Runner next(home.path());
    const auto status = next.call("status");
    EXPECT_TRUE(status.ok) << status.message();
    EXPECT_EQ(status.value, "locked");
    EXPECT_TRUE(next.call("unlock", {{"key", kKey}}).ok);
  }
}

// The lock lives on the vault's parent folder, the one folder a start creates:
// private, and never a link planted in its place.
TEST(SingleWriter, TheLockFolderIsPrivateAndNeverALink) {
  test::TempDir home;
  {
    test::Runner runner(home.path());
    ASSERT_TRUE(runner.call("status").ok);
    struct stat st {};
    ASSERT_EQ(::lstat((home / "data/com.ostrinaworks.app").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  test::TempDir elsewhere;
  fs::remove(home / "data/com.ostrinaworks.app");
  fs::create_symlink(elsewhere.path(), home / "data/com.ostrinaworks.app");
  const auto result =
      test::run_once({{"XDG_DATA_HOME", (home / "data").string()}, {"XDG_RUNTIME_DIR", (home / "runtime").string()}},
                     "{\"cmd\":\"status\"}\n");
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(result.err, "falha ao iniciar o Marrowvale\n");
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace
}  // namespace mv::app
