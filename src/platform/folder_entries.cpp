/*
 * Looks up one entry through the folder's open descriptor.
 */
#include "platform/folder_entries.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace mv::platform {

std::expected<FileFacts, std::error_code> facts_in(const HeldFolder& folder, std::string_view name) {
  // fstatat ignores the descriptor for an absolute name, and ".." would lead out of the folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  struct stat st {};
  // A string_view need not end in the NUL that fstatat expects.
  const std::string text(name);
  if (::fstatat(folder.fd(), text.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(last_error());
  return facts_from(st);
}

}  // namespace mv::platform
