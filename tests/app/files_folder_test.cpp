// The vault's files folder as the user or another program may have left it: a
// link to a folder of the user's, moved away and brought back, or holding
// strays whose names are not text, links and FIFOs. Through the headless runner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "app/layer.h"
#include "base/messages.h"
#include "base/text.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kKey = "chave do exame";

// A vault holding two small files, unlocked in a runner.
class FilesFolder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runner_.call("create_vault", {{"key", kKey}}).ok);
    for (const char* name : {"one.txt", "two.txt"}) {
      test::write_text(home_ / name, std::string("content of ") + name);
      const auto hidden = runner_.call("hide_file", {{"path", (home_ / name).string()}});
      ASSERT_TRUE(hidden.ok) << hidden.value;
      ids_.push_back(hidden.value["id"]);
    }
  }
  fs::path files() const { return runner_.vault_dir() / "files"; }
  std::set<std::string> names_in(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
    return names;
  }
  json problems() {
    const auto checked = runner_.call("check_vault");
    EXPECT_TRUE(checked.ok) << checked.value;
    return checked.ok ? checked.value["problems"] : json::array();
  }

  test::TempDir home_;
  test::Runner runner_{home_.path()};
  std::vector<std::string> ids_;
};

// "files" a link to a folder of the user's: nothing the vault does reads,
// writes or removes anything there; every command that needs the folder
// answers that the vault is damaged.
TEST_F(FilesFolder, ALinkInPlaceOfTheFolderIsDamageAndNothingBehindItIsTouched) {
  const fs::path user = home_ / "user folder";
  fs::create_directories(user);
  test::write_text(user / "keep.part", "the user's own");
  test::write_text(user / (ids_[0] + ".vq"), "the user's too");
  fs::rename(files(), home_ / "files moved");
  fs::create_directory_symlink(user, files());
  test::write_text(home_ / "three.txt", "three");

  const struct {
    const char* cmd;
    json args;
  } commands[] = {
      {"check_vault", json::object()},
      {"remove_stray_file", {{"file", "keep.part"}}},
      {"forget_entry", {{"id", ids_[1]}}},
      {"remove_thumbnail", {{"id", ids_[0]}}},
      {"restore_file", {{"id", ids_[0]}, {"dest", (home_ / "back.txt").string()}}},
      {"open_file", {{"id", ids_[0]}}},
      {"hide_file", {{"path", (home_ / "three.txt").string()}}},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EQ(runner_.call(c.cmd, c.args).message(), msg::corrupt);
  }
  EXPECT_EQ(names_in(user), (std::set<std::string>{"keep.part", ids_[0] + ".vq"}));
  EXPECT_EQ(test::read_text(user / "keep.part"), "the user's own");
  EXPECT_TRUE(fs::exists(home_ / "three.txt"));
  EXPECT_FALSE(fs::exists(home_ / "back.txt"));
  EXPECT_EQ(runner_.call("list_files").value["files"].size(), 2u);
}

// "files" moved away: one problem of its own, no entry forgotten or made an
// orphan; with the folder back, the vault is whole again.
TEST_F(FilesFolder, AMissingFolderIsOneProblemAndNoEntryIsForgottenUntilItComesBack) {
  fs::rename(files(), home_ / "files away");
  EXPECT_EQ(problems(), json::parse(R"([{"kind": "files_missing", "file": "files"}])"));
  for (const std::string& id : ids_) EXPECT_EQ(runner_.call("forget_entry", {{"id", id}}).message(), msg::filesMissing);
  // A new hide must not make an empty folder that the real one then cannot come back over.
  test::write_text(home_ / "three.txt", "three");
  EXPECT_EQ(runner_.call("hide_file", {{"path", (home_ / "three.txt").string()}}).message(), msg::filesMissing);
  EXPECT_TRUE(fs::exists(home_ / "three.txt"));
  EXPECT_FALSE(fs::exists(files()));

  fs::rename(home_ / "files away", files());
  EXPECT_EQ(problems(), json::array());
  EXPECT_EQ(runner_.call("list_files").value["files"].size(), 2u);
  ASSERT_TRUE(runner_.call("restore_file", {{"id", ids_[0]}, {"dest", (home_ / "back.txt").string()}}).ok);
  EXPECT_EQ(test::read_text(home_ / "back.txt"), "content of one.txt");
}

// Strays whose names are not UTF-8, and strays that are a link or a FIFO: the
// answer is valid UTF-8 JSON, each is named in a form remove_stray_file takes
// back, and removing a link removes the link alone.
TEST_F(FilesFolder, EveryStrayIsReportedAsTextAndRemovedByTheNameReported) {
  const std::string raw_name = "\xff\xfe.part";
  test::write_text(files() / raw_name, "left over");
  test::write_text(files() / "50%.part", "a valid name keeps its percent");
  test::write_text(home_ / "target.txt", "must survive");
  fs::create_symlink(home_ / "target.txt", files() / "link.part");
  ASSERT_EQ(::mkfifo((files() / "fifo.thumbpart").c_str(), 0600), 0);

  const std::string line = runner_.raw(R"({"cmd": "check_vault", "args": {}})");
  ASSERT_TRUE(base::is_valid_utf8(line));
  const json answer = json::parse(line);
  EXPECT_EQ(answer["ok"]["problems"], json::parse(R"([
    {"kind": "partial", "file": "%FF%FE.part", "display": "\ufffd\ufffd.part"},
    {"kind": "partial", "file": "50%.part"},
    {"kind": "partial", "file": "fifo.thumbpart"},
    {"kind": "partial", "file": "link.part"}
  ])"));

  // Names no stray has, or ones that would reach past the folder.
  for (const std::string& refused :
       {std::string("%ff%fe.part"), std::string("%FF%2F..%2Findex.vq"), std::string("%FF/../../index.vq"),
        std::string("%FF%00.part"), std::string("%FF\0.part", 9), std::string("%46%FF%FE.part")}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(runner_.call("remove_stray_file", {{"file", refused}}).message(), msg::notFound);
  }
  for (const auto& problem : answer["ok"]["problems"]) {
    SCOPED_TRACE(problem.dump());
    EXPECT_TRUE(runner_.call("remove_stray_file", {{"file", problem["file"]}}).ok);
  }
  EXPECT_EQ(names_in(files()), (std::set<std::string>{ids_[0] + ".vq", ids_[1] + ".vq"}));
  EXPECT_EQ(test::read_text(home_ / "target.txt"), "must survive");
  EXPECT_EQ(problems(), json::array());
}

}  // namespace
}  // namespace mv::app
