// A save that fails for real leaves the index in memory and on disk as it was.
#include <functional>

#include <gtest/gtest.h>

#include "base/messages.h"
#include "library/layer.h"
#include "library/library_fixture.h"
#include "library/move.h"
#include "library/virtual_folders.h"

namespace mv::library {
namespace {

TEST(LibrarySave, AFailedSaveChangesNothing) {
  struct Case {
    const char* name;
    std::function<Status(OpenVault&)> change;
  };
  // Each change is valid on the tree built below (B inside A, C beside A, one file at the top and
  // one in A), so the save is the step left to fail.
  const Case cases[] = {
      {"create",
       [](OpenVault& s) -> Status {
         auto made = create_folder(s, "Nova", "A");
         if (!made) return std::unexpected(made.error());
         return {};
       }},
      {"rename", [](OpenVault& s) { return rename_folder(s, "B", "Outro"); }},
      {"delete", [](OpenVault& s) { return delete_folder(s, "B"); }},
      {"move",
       [](OpenVault& s) {
         return move_items(
             s, std::vector<std::string>{"f1000000000000000000000000000000", "f2000000000000000000000000000000"},
             std::vector<std::string>{"B"}, "C");
       }},
      {"move to the top",
       [](OpenVault& s) {
         // No target means the top level; the file and B both start inside A, so the move really
         // alters both of them.
         return move_items(s, std::vector<std::string>{"f2000000000000000000000000000000"},
                           std::vector<std::string>{"B"}, std::nullopt);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::LibraryVault vault;
    vault.add_folder("A", "A");
    vault.add_folder("B", "B", "A");
    vault.add_folder("C", "C");
    vault.add_file("f1000000000000000000000000000000");
    vault.add_file("f2000000000000000000000000000000", "A");
    // Written before saving is blocked, so a good index stands on disk; without it on_disk() would
    // give an empty string and could not show that the old file survived.
    ASSERT_TRUE(save_index(*vault.state.unlocked, vault.state.vault_dir));
    const std::string before = vault.snapshot();

    vault.break_saving();
    const auto result = c.change(vault.open());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), msg::io);
    EXPECT_EQ(vault.snapshot(), before);
    EXPECT_EQ(vault.on_disk(), before);

    std::filesystem::remove(vault.state.vault_dir / "index.tmp");
    // Runs on the same vault rather than a fresh one, so anything the failed attempt left behind
    // in memory would carry into this result.
    ASSERT_TRUE(c.change(vault.open()));  // the same change works once the disk lets it
    EXPECT_NE(vault.snapshot(), before);
    EXPECT_EQ(vault.on_disk(), vault.snapshot());
  }
}

}  // namespace
}  // namespace mv::library
