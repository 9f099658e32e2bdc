#include "platform/app_folders.h"
#include "platform/layer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace mv::platform {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;  // relative values are invalid by the XDG rules
  return path;
}

}  // namespace

std::optional<fs::path> local_data_dir() {
  if (auto data = absolute_env("XDG_DATA_HOME")) return data;
  if (auto home = absolute_env("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

fs::path user_temp_dir() {
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) return *runtime / kProductName;
  const fs::path base = absolute_env("TMPDIR").value_or(fs::path("/tmp"));
  return base / (std::string(kProductName) + "-" + std::to_string(::geteuid()));
}

void remove_private_tree(const fs::path& dir) noexcept {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return;
  if (st.st_uid != ::geteuid()) return;
  std::error_code ignored;
  if (!S_ISDIR(st.st_mode)) {
    fs::remove(dir, ignored);  // a link or a stray file: remove the name only
    return;
  }
  fs::remove_all(dir, ignored);  // remove_all never follows links inside the tree
}

IoStatus ensure_private_dir(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return std::unexpected(last_error());
    if (auto created = create_private_dirs(dir); !created) return created;
    // In a shared /tmp another user can make the name between our lstat and
    // mkdir (a folder of theirs, or a link): mkdir then fails with EEXIST and
    // looks like success. Look again at what now stands there.
    if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(last_error());
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return std::unexpected(std::make_error_code(std::errc::permission_denied));
  if ((st.st_mode & 0777) != kPrivateDirMode && ::chmod(dir.c_str(), kPrivateDirMode) != 0)
    return std::unexpected(last_error());
  return {};
}

}  // namespace mv::platform
