#pragma once
// A folder of the vault's own held open for the length of one operation.
//
// The folder is opened without following a link at its own name, and the
// paths made from it resolve through the open folder itself rather than
// through its name again. A link put under the name, or the folder moved away
// and another put in its place, then cannot send a read, write or removal
// anywhere else: the holder works in the folder it opened, or fails.
#include <expected>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/unique_fd.h"
#include "platform/layer.h"

namespace mv::platform {

class HeldFolder {
 public:
  HeldFolder(UniqueFd fd, std::filesystem::path path) noexcept : fd_(std::move(fd)), path_(std::move(path)) {}
  // The folder itself; `path() / name` names an entry of it. Valid while this lives.
  const std::filesystem::path& path() const noexcept { return path_; }
  int fd() const noexcept { return fd_.get(); }

 private:
  UniqueFd fd_;
  std::filesystem::path path_;
};

// Opens `path` as a folder without following a link there. Errors: ENOENT
// when nothing has the name, ENOTDIR (or ELOOP) when it is a link or not a
// folder, EIO when the system offers no way to reach the open folder by path.
std::expected<HeldFolder, std::error_code> hold_real_folder(const std::filesystem::path& path);

}  // namespace mv::platform
