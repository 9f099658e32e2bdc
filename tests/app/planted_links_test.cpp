// A hard link to one of the user's files planted under a transient name the
// vault writes (a fixed name, so it can be planted ahead): the vault's save
// goes through and the user's file keeps its content.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/layer.h"
#include "support/pictures.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "planted link key";
constexpr const char* kNewKey = "planted link key, changed";
constexpr const char* kUsersText = "the user's own letter, not the vault's";

TEST(PlantedLinks, ASaveNeverWritesThroughAHardLinkAtItsTransientName) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  const auto picture = test::make_picture(home.path(), "convert -size 40x30 xc:'rgb(200,40,40)' p.png", "p.png");
  ASSERT_FALSE(picture.empty());
  test::write_bytes(home / "photo.png", picture);
  const auto hidden = runner.call("hide_file", {{"path", (home / "photo.png").string()}});
  ASSERT_TRUE(hidden.ok) << hidden.message();
  const std::string id = hidden.value["id"];
  const fs::path vault = runner.vault_dir();

  struct Case {
    const char* what;
    fs::path transient;
    std::function<test::Answer()> save;
  };
  const Case cases[] = {
      {"the index", vault / "index.tmp",
       [&] {
         return runner.call("create_folder", {{"name", "Nova"}, {"parent", nullptr}});
       }},
      {"the header", vault / "vault.tmp",
       [&] {
         return runner.call("change_key", {{"old", kKey}, {"new", kNewKey}});
       }},
      {"a thumbnail", vault / "files" / (id + ".thumbpart"),
       [&] {
         return runner.call("thumbnail", {{"id", id}});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path users_file = home / "letter.txt";
    test::write_text(users_file, kUsersText);
    fs::remove(c.transient);
    fs::create_hard_link(users_file, c.transient);

    const auto saved = c.save();
    EXPECT_TRUE(saved.ok) << saved.message();
    EXPECT_TRUE(test::read_text(users_file) == kUsersText) << "the user's file was overwritten";
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.transient))) << "the transient name was renamed into place";
    fs::remove(users_file);
  }

  // What was saved is there: the new key opens, the folder and the thumbnail's file exist.
  ASSERT_TRUE(runner.call("lock").ok);
  ASSERT_TRUE(runner.call("unlock", {{"key", kNewKey}}).ok);
  const auto listing = runner.call("list_files");
  ASSERT_TRUE(listing.ok);
  EXPECT_EQ(listing.value["folders"].size(), 1u);
  EXPECT_TRUE(fs::exists(vault / "files" / (id + ".thumb")));
}

}  // namespace
}  // namespace mv::app
