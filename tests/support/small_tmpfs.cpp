/*
 * Mounts a size-limited tmpfs inside a temporary folder and can fill it to the last byte.
 */
#include "support/small_tmpfs.h"
#include "support/test_layers.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace mv::test {

// A refused mount does not throw; it leaves mounted_ false and an ordinary folder at the path.
SmallTmpfs::SmallTmpfs(std::size_t bytes) : mount_point_(dir_ / "fs") {
  std::filesystem::create_directory(mount_point_);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  mounted_ = ::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  // Detaching works even while files are open there, and comes before dir_ is destroyed and
  // removes the folder.
  if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
}

void SmallTmpfs::fill() const {
  const auto filler = mount_point_ / "filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::vector<char> block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // A last partial page may still fit.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

}  // namespace mv::test
