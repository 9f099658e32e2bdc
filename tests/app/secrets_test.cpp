// After lock, the process no longer holds the key text or the master key
// anywhere in its memory, freed memory included.
#include <gtest/gtest.h>

#include "app/layer.h"
#include "base/base64.h"
#include "format/header.h"
#include "format/index.h"
#include "support/fake_desktop.h"
#include "support/hex.h"
#include "support/left_in_memory.h"
#include "support/pictures.h"
#include "support/process_memory.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

std::string master_key_of(const std::filesystem::path& vault_dir, const std::string& key_text) {
  SecretString key{std::string(key_text)};
  const auto master = read_header_and_unwrap(vault_dir, key);
  if (!master) return {};
  return std::string(reinterpret_cast<const char*>(master->data()), Key32::size);
}

TEST(Secrets, NothingSecretRemainsInTheProcessAfterLock) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "sanitizer builds keep freed blocks in quarantine instead of wiping them";
#endif
  test::TempDir home;
  test::Runner runner(home.path());
  const std::string key_text = "Zebra-quartz-Kumquat-7391-unique";
  ASSERT_TRUE(runner.call("create_vault", {{"key", key_text}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);
  ASSERT_TRUE(runner.call("unlock", {{"key", key_text}}).ok);
  ASSERT_TRUE(runner.call("unlock", {{"key", "a wrong key, also secret"}}).ok == false);
  const std::string master = master_key_of(runner.vault_dir(), key_text);
  ASSERT_EQ(master.size(), 32u);

  // Files hidden, opened and restored leave their keys behind in memory
  // unless every buffer that held them is wiped.
  const std::string content = "private words " + std::string(70000, 'w');
  for (int i = 0; i < 3; ++i) test::write_text(home / ("doc" + std::to_string(i) + ".txt"), content);
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    const auto hidden = runner.call("hide_file", {{"path", (home / ("doc" + std::to_string(i) + ".txt")).string()}});
    ASSERT_TRUE(hidden.ok) << hidden.message();
    ids.push_back(hidden.value["id"]);
  }
  // A picture's blob is decrypted on a second thread while it is decoded.
  const auto photo = test::make_picture(home.path(), "convert -size 300x200 plasma:fractal -quality 90 p.jpg", "p.jpg");
  ASSERT_FALSE(photo.empty());
  const auto hidden_photo = runner.call("hide_file", {{"path", (home / "p.jpg").string()}});
  ASSERT_TRUE(hidden_photo.ok) << hidden_photo.message();
  ASSERT_TRUE(runner.call("list_files").ok);
  (void)runner.call("thumbnail", {{"id", ids[0]}});
  for (const char* command : {"thumbnail", "preview"}) {
    const auto rendered = runner.call(command, {{"id", hidden_photo.value["id"]}});
    ASSERT_TRUE(rendered.ok && rendered.value.is_string()) << command;
  }
  std::vector<std::string> file_keys;
  {
    Key32 master_key(std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(master.data()), 32));
    const auto index = load_index(runner.vault_dir(), master_key);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->entries.size(), 4u);
    for (const auto& entry : index->entries) {
      const auto raw = base64_decode(entry.key.view());
      ASSERT_TRUE(raw);
      file_keys.emplace_back(raw->view());
      file_keys.push_back(entry.key.str());  // the Base64 text, as stored in the index
    }
  }
  ASSERT_TRUE(runner.call("restore_file", {{"id", ids[1]}, {"dest", (home / "back.txt").string()}}).ok);

  // While unlocked the master key is in memory: the search can find it.
  EXPECT_EQ(test::needles_in_process(runner.pid(), {master}).size(), 1u);

  ASSERT_TRUE(runner.call("lock").ok);
  std::vector<std::string> needles = {key_text, master, "a wrong key, also secret"};
  needles.insert(needles.end(), file_keys.begin(), file_keys.end());
  const auto found = test::needles_in_process(runner.pid(), needles);
  for (const auto& needle : found) {
    const auto at = std::find(needles.begin(), needles.end(), needle) - needles.begin();
    ADD_FAILURE() << "still in memory: needle " << at
                  << " (0 key text, 1 master key, 2 wrong key, then file keys raw/Base64): " << test::to_hex(needle);
  }
}

// The names of the hidden files are as private as their contents: after lock
// no answer that carried them (the listing, a hide's view, an opened
// copy's path) survives anywhere in the process, in the output's buffers
// included.
TEST(Secrets, NoHiddenFileNameRemainsInTheProcessAfterLock) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "sanitizer builds keep freed blocks in quarantine instead of wiping them";
#endif
  test::FakeDesktop desktop;
  desktop.register_default("text/plain");
  test::TempDir home;
  test::Runner runner(home.path(), desktop.env());
  const std::string key_text = "Ocelot-basalt-Marigold-2208-unique";
  ASSERT_TRUE(runner.call("create_vault", {{"key", key_text}}).ok);
  // Long enough that each answer overflows the output's buffers, and each
  // name unlike any other text of the process.
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("Quillwort-" + std::to_string(7300 + i) + "-tangerine-ledger.txt");
  names.push_back("Quillwort-coração-de-açaí.txt");
  names.push_back("Quillwort-picture-harbour.jpg");
  ASSERT_FALSE(
      test::make_picture(home.path(), "convert -size 300x200 plasma:fractal -quality 90 " + names.back(), names.back())
          .empty());
  std::vector<std::string> ids;
  for (const auto& name : names) {
    if (!name.ends_with(".jpg")) test::write_text(home / name, "a few private words\n");
    const auto hidden = runner.call("hide_file", {{"path", (home / name).string()}});
    ASSERT_TRUE(hidden.ok) << hidden.message();
    ids.push_back(hidden.value["id"]);
  }
  ASSERT_TRUE(runner.call("list_files").ok);
  for (const char* command : {"thumbnail", "preview"}) ASSERT_TRUE(runner.call(command, {{"id", ids.back()}}).ok);
  ASSERT_TRUE(runner.call("open_file", {{"id", ids.front()}}).ok);
  ASSERT_FALSE(desktop.wait_for_record().empty());
  ASSERT_TRUE(runner.call("change_key", {{"old", key_text}, {"new", key_text + "-changed"}}).ok);
  ASSERT_TRUE(runner.call("list_files").ok);

  // While unlocked the index holds every name: the search can find them.
  EXPECT_EQ(test::needles_in_process(runner.pid(), names).size(), names.size());

  ASSERT_TRUE(runner.call("lock").ok);

  test::expect_none_left(runner.pid(), names);
}

}  // namespace
}  // namespace mv::app
