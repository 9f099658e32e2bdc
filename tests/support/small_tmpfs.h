#pragma once
// A tiny tmpfs mounted on a fresh folder, to make "disk full" real even for
// root. Mounting needs CAP_SYS_ADMIN; tests skip when mounted() is false.
#include <cstddef>
#include <filesystem>

#include "support/temp_dir.h"
#include "support/test_layers.h"

namespace mv::test {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(std::size_t bytes = 1024 * 1024);
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  ~SmallTmpfs();

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return mount_point_; }
  // Takes every free byte with a filler file, so the next data write fails with ENOSPC.
  void fill() const;

 private:
  TempDir dir_;
  std::filesystem::path mount_point_;
  bool mounted_ = false;
};

}  // namespace mv::test
