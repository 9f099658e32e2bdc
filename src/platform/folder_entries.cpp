#include "platform/folder_entries.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace mv::platform {

std::expected<FileFacts, std::error_code> facts_in(const HeldFolder& folder, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  struct stat st {};
  const std::string text(name);
  if (::fstatat(folder.fd(), text.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(last_error());
  FileFacts facts;
  facts.device = static_cast<std::uint64_t>(st.st_dev);
  facts.inode = static_cast<std::uint64_t>(st.st_ino);
  facts.kind = S_ISREG(st.st_mode)   ? FileKind::regular
               : S_ISDIR(st.st_mode) ? FileKind::directory
               : S_ISLNK(st.st_mode) ? FileKind::link
                                     : FileKind::other;
  facts.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  facts.links = static_cast<std::uint64_t>(st.st_nlink);
  facts.modified_seconds = st.st_mtim.tv_sec;
  facts.modified_nanoseconds = st.st_mtim.tv_nsec;
  return facts;
}

}  // namespace mv::platform
