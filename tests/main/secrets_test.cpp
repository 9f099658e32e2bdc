// After lock, the process no longer holds the key text or the master key
// anywhere in its memory, freed memory included.
#include <gtest/gtest.h>

#include "support/hex.h"
#include "support/process_memory.h"
#include "support/runner.h"
#include "support/temp_dir.h"
#include "vault/header.h"

namespace mv {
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

  // While unlocked the master key is in memory: the search can find it.
  EXPECT_EQ(test::needles_in_process(runner.pid(), {master}).size(), 1u);

  ASSERT_TRUE(runner.call("lock").ok);
  const auto found = test::needles_in_process(runner.pid(), {key_text, master, "a wrong key, also secret"});
  for (const auto& needle : found) ADD_FAILURE() << "still in memory: " << test::to_hex(needle);
}

}  // namespace
}  // namespace mv
