#include "platform/vault_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/app_folders.h"
#include "platform/layer.h"

namespace mv::platform {

std::expected<UniqueFd, VaultLockRefusal> take_vault_lock(const std::filesystem::path& dir) {
  if (!ensure_private_dir(dir)) return std::unexpected(VaultLockRefusal::unavailable);
  // O_CLOEXEC: a viewer started for an opened file would otherwise hold the
  // lock on after the app has ended, and keep every later start out.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(VaultLockRefusal::unavailable);
  // The name may have been swapped since it was checked; what is locked is
  // what was opened.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return std::unexpected(VaultLockRefusal::unavailable);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::unexpected(VaultLockRefusal::held_elsewhere);
    return std::unexpected(VaultLockRefusal::unavailable);
  }
  return fd;
}

}  // namespace mv::platform
