// Every file-system step of creating a vault made to fail once.
#include <gtest/gtest.h>

#include "support/fault_run.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

// Moves the failing step forward by one each round, in a fresh home so that step numbers start
// from the same state. After a refused creation, a runner without faults on that same home must
// find no vault, then create, lock and unlock one.
TEST(Faults, EveryFailedStepOfCreateVaultLeavesNoVault) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  const nlohmann::json create = {{"key", "a good long key"}};
  long points = 0;
  for (long at = 1;; ++at) {
    test::TempDir home;
    const auto run = test::run_with_fault(home.path(), at, {{"create_vault", create}, {"status", {}}});
    // The only normal way out of the loop: with 8 fault points, rounds 1 to 8 each hit one and
    // round 9 hits none, leaving points at 8.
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
    // Unlocking takes the same "key" argument as creation, so the one JSON object serves both.
    EXPECT_TRUE(again.call("unlock", create).ok);
  }
  EXPECT_GE(points, 8) << "every write, fsync, rename and folder creation is a fault point";
  RecordProperty("fault_points", static_cast<int>(points));
}

}  // namespace
}  // namespace mv
