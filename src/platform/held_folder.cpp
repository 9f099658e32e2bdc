#include "platform/held_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/durable_files.h"

namespace mv::platform {

std::expected<HeldFolder, std::error_code> hold_real_folder(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos)
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(last_error());
  // The kernel resolves /proc/self/fd/N to the open folder itself, whatever
  // its name leads to now. Without /proc that path would name nothing (or,
  // in a strange mount, something else), so it must lead to the same folder.
  std::filesystem::path pinned = "/proc/self/fd/" + std::to_string(fd.get());
  struct stat held {};
  struct stat reached {};
  if (::fstat(fd.get(), &held) != 0 || ::stat(pinned.c_str(), &reached) != 0 || held.st_dev != reached.st_dev ||
      held.st_ino != reached.st_ino)
    return std::unexpected(std::make_error_code(std::errc::io_error));
  return HeldFolder(std::move(fd), std::move(pinned));
}

}  // namespace mv::platform
