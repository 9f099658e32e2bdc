// A folder held open: refused when its name is a link or not a folder, and
// reached through the open folder even after its name leads elsewhere.
#include "platform/held_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "platform/layer.h"
#include "support/temp_dir.h"

namespace mv::platform {
namespace {

namespace fs = std::filesystem;

TEST(HeldFolder, OnlyARealFolderIsHeld) {
  test::TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "link");
  test::write_text(dir / "plain", "a file");
  EXPECT_TRUE(hold_real_folder(dir / "real"));
  // A missing folder keeps its own error, distinct from those for a name that exists but is no
  // real folder.
  EXPECT_EQ(hold_real_folder(dir / "gone").error(), std::errc::no_such_file_or_directory);
  // The link leads to a real folder, so it is refused for being a link and not for its target.
  // Systems differ in which of the two errors they report for that.
  for (const char* name : {"link", "plain"}) {
    SCOPED_TRACE(name);
    const auto held = hold_real_folder(dir / name);
    ASSERT_FALSE(held);
    EXPECT_TRUE(held.error() == std::errc::not_a_directory || held.error() == std::errc::too_many_symbolic_link_levels);
  }
}

TEST(HeldFolder, ItsPathsStayInTheFolderOpenedWhateverItsNameLeadsToLater) {
  test::TempDir dir;
  fs::create_directory(dir / "files");
  fs::create_directory(dir / "user");
  const auto held = hold_real_folder(dir / "files");
  ASSERT_TRUE(held);
  // The rename moves the opened folder itself, and the old name then leads to the user's folder. A
  // path resolved again by name would put the file there.
  fs::rename(dir / "files", dir / "moved");
  fs::create_directory_symlink(dir / "user", dir / "files");

  test::write_text(held->path() / "new.part", "written after the swap");
  EXPECT_EQ(test::read_text(dir / "moved" / "new.part"), "written after the swap");
  EXPECT_TRUE(fs::is_empty(dir / "user"));
  // Removal has to go through the held folder too, or the file would remain in "moved".
  fs::remove(held->path() / "new.part");
  EXPECT_TRUE(fs::is_empty(dir / "moved"));
}

}  // namespace
}  // namespace mv::platform
