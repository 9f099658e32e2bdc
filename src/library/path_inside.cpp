/*
 * Either of two tests, one on the path's text and one after resolving links, makes a path count as
 * inside; a test that meets a file system error answers no.
 */
#include "library/path_inside.h"
#include "library/layer.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

bool lexically_inside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec).lexically_normal();
  if (ec) return false;
  const fs::path f = fs::absolute(folder, ec).lexically_normal();
  // An empty folder has no components, so the loop below would accept every path.
  if (ec || f.empty()) return false;
  auto pi = p.begin();
  for (const auto& part : f) {
    if (part.empty()) continue;  // the trailing separator of "/a/b/"
    if (pi == p.end() || *pi != part) return false;
    ++pi;
  }
  return true;
}

// Folders that do not exist yet resolve as far as they exist.
bool resolved_inside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (ec) return false;
  fs::path real = fs::weakly_canonical(absolute.parent_path(), ec);
  if (ec) return false;
  // "/a/b/" has no last component: its parent path is already "/a/b", resolved whole above, and
  // nothing is left to append.
  if (absolute.has_filename()) real /= absolute.filename();
  const fs::path real_folder = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  return lexically_inside(real, real_folder);
}

}  // namespace

bool path_inside(const fs::path& path, const fs::path& folder) {
  return lexically_inside(path, folder) || resolved_inside(path, folder);
}

}  // namespace mv::library
