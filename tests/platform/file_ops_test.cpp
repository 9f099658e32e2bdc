// Removing a file whose pages are freed by another thread: the name must be
// gone when the call returns, as with a plain removal, whatever it names.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_ops.h"
#include "platform/layer.h"
#include "support/temp_dir.h"

namespace mv::platform {
namespace {
namespace fs = std::filesystem;

TEST(RemoveFreeingLater, TheNameIsGoneOnReturnAndOnlyTheNameGiven) {
  test::TempDir dir;
  const fs::path big = dir.path() / "big.part";
  {
    // Still open for writing elsewhere, as a file being written is.
    auto writer = create_private_file(big, Creation::exclusive);
    ASSERT_TRUE(writer);
    const std::string bytes(8 << 20, 'x');
    ASSERT_EQ(::write(writer->get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(remove_file_freeing_later(big));
    EXPECT_FALSE(fs::exists(fs::symlink_status(big)));
  }

  // A link is removed as a link: what it points at stays.
  const fs::path target = dir.path() / "kept.txt";
  const fs::path link = dir.path() / "link.part";
  test::write_text(target, "kept");
  fs::create_symlink(target, link);
  ASSERT_TRUE(remove_file_freeing_later(link));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(target));
}

TEST(RemoveFreeingLater, RefusesWhatItCannotRemove) {
  test::TempDir dir;
  const fs::path kept = dir.path() / "kept";
  test::write_text(kept, "kept");
  struct Case {
    const char* what;
    fs::path path;
  };
  const Case cases[] = {
      {"a missing name", dir.path() / "missing.part"},
      {"a name cut short by a NUL byte", fs::path(kept.native() + std::string("\0.part", 6))},
      {"a folder", dir.path()},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(remove_file_freeing_later(c.path)) << c.what;
  }
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(dir.path()));
}

}  // namespace
}  // namespace mv::platform
