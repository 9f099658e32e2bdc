// Every file-system step of creating a vault made to fail once.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/layer.h"
#include "support/fault_run.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

TEST(Faults, EveryFailedStepOfCreateVaultLeavesNoVault) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  const nlohmann::json create = {{"key", "a good long key"}};
  long points = 0;
  for (long at = 1;; ++at) {
    test::TempDir home;
    // As an earlier start left it: the vault's parent folder, which holds the
    // one-writer lock, exists before any vault does. Failing to make it
    // fails the start, not the creation.
    std::filesystem::create_directories(home / "data" / "com.ostrinaworks.app");
    std::filesystem::permissions(home / "data" / "com.ostrinaworks.app", std::filesystem::perms::owner_all);
    const auto run = test::run_with_fault(home.path(), at, {{"create_vault", create}, {"status", {}}});
    if (!run.fault_hit) {
      EXPECT_TRUE(run.answers[0].ok) << "with no failure the vault is created";
      break;
    }
    ++points;
    SCOPED_TRACE(testing::Message() << "failing " << run.failed.step << " " << run.failed.path);
    ASSERT_FALSE(run.answers[0].ok);
    EXPECT_TRUE(test::is_catalogue_message(run.answers[0].message())) << run.answers[0].message();
    EXPECT_EQ(run.answers[1].value, "none");

    // Afterwards, without faults: no vault, and creation works.
    test::Runner again(home.path());
    EXPECT_EQ(again.call("status").value, "none");
    EXPECT_FALSE(std::filesystem::exists(again.vault_dir() / "vault.json"));
    EXPECT_FALSE(std::filesystem::exists(again.vault_dir() / "index.vq"));
    EXPECT_TRUE(again.call("create_vault", create).ok);
    ASSERT_TRUE(again.call("lock").ok);
    EXPECT_TRUE(again.call("unlock", create).ok);
  }
  EXPECT_GE(points, 8) << "every write, fsync, rename and folder creation is a fault point";
  RecordProperty("fault_points", static_cast<int>(points));
}

}  // namespace
}  // namespace mv::app

namespace mv::app {
namespace {

// A listing without its random ids and times: each folder as "parent name/name",
// sorted, so that runs that create a folder with a new id compare equal.
std::vector<std::string> shape(const nlohmann::json& listing) {
  std::map<std::string, std::string> names;
  for (const auto& f : listing["folders"]) names[f["id"]] = f["name"];
  std::vector<std::string> out;
  for (const auto& f : listing["folders"])
    out.push_back((f["parent"].is_null() ? std::string("~") : names[f["parent"]]) + "/" + f["name"].get<std::string>());
  for (const auto& f : listing["files"])
    out.push_back((f["folder"].is_null() ? std::string("~") : names[f["folder"]]) + "/" + f["name"].get<std::string>());
  std::sort(out.begin(), out.end());
  return out;
}

// A vault with a small folder tree, made once and copied for every run.
class LibraryFaults : public testing::Test {
 protected:
  static constexpr const char* kKey = "fault test key";

  void SetUp() override {
#ifdef MARROWVALE_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
    test::Runner runner(templ_.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    for (const char* name : {"Fotos", "Documentos", "Antigos"}) {
      const auto made = runner.call("create_folder", {{"name", name}, {"parent", nullptr}});
      ASSERT_TRUE(made.ok);
      ids_.push_back(made.value["id"]);
    }
  }

  // Runs `cmd` with every fault point in turn. Each failure must answer one user
  // message and leave the listing as it was, in memory at once and on disk after
  // a restart (or, when only the folder sync after the rename failed, as the
  // change made it).
  void expect_every_fault_handled(const std::string& cmd, const nlohmann::json& args) {
    long points = 0;
    for (long at = 1;; ++at) {
      test::TempDir home;
      std::filesystem::copy(templ_.path() / "data", home / "data", std::filesystem::copy_options::recursive);
      const auto run = test::run_with_fault(
          home.path(), at, {{"unlock", {{"key", kKey}}}, {"list_files", {}}, {cmd, args}, {"list_files", {}}});
      if (!run.fault_hit) {
        EXPECT_TRUE(run.answers[2].ok) << cmd << " succeeds when nothing fails";
        after_success_ = run.answers[3].value;
        break;
      }
      ++points;
      SCOPED_TRACE(testing::Message() << cmd << " failing " << run.failed.step << " " << run.failed.path);
      ASSERT_TRUE(run.answers[0].ok);
      ASSERT_FALSE(run.answers[2].ok);
      EXPECT_TRUE(test::is_catalogue_message(run.answers[2].message())) << run.answers[2].message();
      EXPECT_EQ(run.answers[3].value, run.answers[1].value) << "the index in memory is as before";
      before_ = run.answers[1].value;

      test::Runner again(home.path());
      ASSERT_TRUE(again.call("unlock", {{"key", kKey}}).ok) << "the index always opens";
      on_disk_.push_back(again.call("list_files").value);
    }
    EXPECT_GE(points, 4) << cmd;
    for (const auto& listing : on_disk_)
      EXPECT_TRUE(shape(listing) == shape(before_) || shape(listing) == shape(after_success_)) << listing.dump();
  }

  test::TempDir templ_;
  std::vector<std::string> ids_;
  nlohmann::json before_, after_success_;
  std::vector<nlohmann::json> on_disk_;
};

TEST_F(LibraryFaults, CreateFolder) { expect_every_fault_handled("create_folder", {{"name", "Nova"}}); }
TEST_F(LibraryFaults, RenameFolder) {
  expect_every_fault_handled("rename_folder", {{"id", ids_[0]}, {"name", "Fotos 2"}});
}
TEST_F(LibraryFaults, DeleteFolder) { expect_every_fault_handled("delete_folder", {{"id", ids_[2]}}); }
TEST_F(LibraryFaults, MoveItems) {
  expect_every_fault_handled(
      "move_items", {{"files", nlohmann::json::array()}, {"folders", {ids_[1], ids_[2]}}, {"target", ids_[0]}});
}

// Without a runtime folder the opened copies go to a folder of ours in the
// shared /tmp. Another user can make that name between our look and our mkdir;
// the folder that then stands there must be checked again, or the decrypted
// copy would land in their folder.
TEST(Faults, AFolderPlantedInTheSharedTemporaryFolderIsNeverUsed) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  test::TempDir home;
  const auto shared = home / "shared-tmp";
  const auto theirs = home / "theirs";
  std::filesystem::create_directories(shared);
  std::filesystem::create_directories(theirs);
  const auto ours = shared / ("Marrowvale-" + std::to_string(::geteuid()));
  test::Runner runner(home.path(), {{"LD_PRELOAD", MV_FAULT_SHIM_PATH},
                                    {"XDG_RUNTIME_DIR", ""},
                                    {"TMPDIR", shared.string()},
                                    {"MV_FAULT_MKDIR_RACE", ours.string()},
                                    {"MV_FAULT_MKDIR_RACE_TARGET", theirs.string()}});
  ASSERT_TRUE(runner.call("create_vault", {{"key", "a good long key"}}).ok);
  test::write_text(home / "secret.txt", "plaintext that must stay ours");
  const auto hidden = runner.call("hide_file", {{"path", (home / "secret.txt").string()}});
  ASSERT_TRUE(hidden.ok) << hidden.message();

  const auto opened = runner.call("open_file", {{"id", hidden.value["id"]}});
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(opened.message(), "Não foi possível ler ou gravar o arquivo.");
  EXPECT_TRUE(std::filesystem::is_empty(theirs)) << "nothing was written into the planted folder";
}

}  // namespace
}  // namespace mv::app
