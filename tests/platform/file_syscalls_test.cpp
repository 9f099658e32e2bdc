// Removing a file whose pages are freed by another thread: the name must be
// gone when the call returns, as with a plain removal, whatever it names.
// Creating the vault's files: never through what stands under the name, and
// unnamed files that appear only once named.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_syscalls.h"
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

// Something planted under a name the vault is about to create: whatever it is,
// the vault's bytes land in a new file of its own and the user's file keeps
// its content.
TEST(PrivateFiles, WhatStandsUnderATransientNameIsReplacedNeverWrittenThrough) {
  struct Planted {
    const char* what;
    std::function<void(const fs::path& users, const fs::path& name)> plant;
  };
  const Planted planted[] = {
      {"a hard link to the user's file",
       [](const fs::path& users, const fs::path& name) { fs::create_hard_link(users, name); }},
      {"a symbolic link to the user's file",
       [](const fs::path& users, const fs::path& name) { fs::create_symlink(users, name); }},
      {"a file left by an earlier failure",
       [](const fs::path&, const fs::path& name) { test::write_text(name, "old"); }},
  };
  struct Writer {
    const char* what;
    const char* transient;
    std::function<bool(const fs::path& dir)> write;  // writes "vault bytes"
  };
  const std::string bytes = "vault bytes";
  const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const Writer writers[] = {
      {"write_atomic", "index.tmp",
       [&](const fs::path& dir) { return write_atomic(dir / "index.vq", span).has_value(); }},
      {"create_private_file", "id.thumbpart",
       [&](const fs::path& dir) {
         auto fd = create_private_file(dir / "id.thumbpart", Creation::replace);
         return fd && write_all(fd->get(), span) && fd->close();
       }},
  };
  for (const auto& p : planted) {
    for (const auto& w : writers) {
      SCOPED_TRACE(testing::Message() << p.what << ", " << w.what);
      test::TempDir dir;
      const fs::path users = dir.path() / "letter.txt";
      test::write_text(users, "the user's letter");
      p.plant(users, dir.path() / w.transient);
      ASSERT_TRUE(w.write(dir.path()));
      EXPECT_EQ(test::read_text(users), "the user's letter");
      const fs::path written = fs::exists(dir.path() / "index.vq") ? dir.path() / "index.vq" : dir.path() / w.transient;
      EXPECT_EQ(test::read_text(written), bytes);
      EXPECT_EQ(fs::hard_link_count(written), 1u);
      EXPECT_EQ(fs::hard_link_count(users), 1u);
    }
  }
}

// A file with no name is in no listing of its folder until it is named; then it
// is a private file with what was written, and a name already taken is refused.
TEST(UnnamedFile, AppearsOnlyOnceNamedAndNeverOverAnotherFile) {
  test::TempDir dir;
  auto unnamed = create_unnamed_file(dir.path());
  if (!unnamed && unnamed_unsupported(unnamed.error())) GTEST_SKIP() << "no unnamed files here";
  ASSERT_TRUE(unnamed) << unnamed.error().message();
  const std::string bytes = "restored content";
  ASSERT_TRUE(write_all(unnamed->get(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  ASSERT_TRUE(sync_file(unnamed->get()));
  EXPECT_TRUE(fs::is_empty(dir.path())) << "an unnamed file is not listed";

  const fs::path name = dir.path() / ".restored.vqpart";
  ASSERT_TRUE(name_unnamed_file(unnamed->get(), name));
  ASSERT_TRUE(unnamed->close());
  EXPECT_EQ(test::read_text(name), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, kPrivateFileMode);

  auto second = create_unnamed_file(dir.path());
  ASSERT_TRUE(second);
  const auto taken = name_unnamed_file(second->get(), name);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), std::errc::file_exists);
  EXPECT_EQ(test::read_text(name), bytes);

  EXPECT_FALSE(create_unnamed_file(dir.path() / "missing")) << "a missing folder is an error, not a fallback";
  EXPECT_FALSE(unnamed_unsupported(create_unnamed_file(dir.path() / "missing").error()));
}

}  // namespace
}  // namespace mv::platform
