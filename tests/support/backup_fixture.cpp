/*
 * Drives a runner through hiding files and through restoring a backup, and hands back plain maps
 * that a test can compare whole. Hiding writes each file to disk first and keeps the id the runner
 * answers. Restoring uses a second home and runner local to the call, so every content is read
 * into memory before the function returns.
 */
#include "support/backup_fixture.h"

#include <gtest/gtest.h>

namespace mv::test {
namespace fs = std::filesystem;

std::map<std::string, std::string> hide_files(Runner& runner, const TempDir& home, const FileSet& files) {
  std::map<std::string, std::string> ids;
  fs::create_directories(home / "in");
  for (const auto& [name, content] : files) {
    const fs::path path = home / "in" / name;
    write_text(path, content);
    const auto hidden = runner.call("hide_file", {{"path", path.string()}});
    EXPECT_TRUE(hidden.ok) << name << ": " << hidden.message();
    // A refused file fails the test but gets no entry, so the map can be smaller than `files`.
    if (hidden.ok) ids[name] = hidden.value["id"].get<std::string>();
  }
  return ids;
}

RestoredBackup restore_backup(const fs::path& backup, const std::string& key) {
  RestoredBackup out;
  TempDir home;
  Runner runner(home.path());
  out.answer = runner.call("restore_vault", {{"source", backup.string()}, {"key", key}});
  // A refusal is not a test failure here, because the caller judges `answer`; `files` is then
  // empty.
  if (!out.answer.ok) return out;
  const auto listing = runner.call("list_files");
  EXPECT_TRUE(listing.ok);
  fs::create_directories(home / "out");
  for (const auto& file : listing.value["files"]) {
    const std::string name = file["name"].get<std::string>();
    const fs::path dest = home / "out" / name;
    const auto restored = runner.call("restore_file", {{"id", file["id"]}, {"dest", dest.string()}});
    // A file that cannot be restored keeps its place with the message in angle brackets, so a
    // comparison shows which one failed and why.
    out.files[name] = restored.ok ? read_text(dest) : "<" + restored.message() + ">";
  }
  return out;
}

FileSet tree_of(const fs::path& folder) {
  FileSet tree;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(item.path(), folder).string();
    // Folders get a marker as content, so an empty folder that appears or vanishes also changes
    // the map.
    tree[name] = item.is_regular_file() ? read_text(item.path()) : "<folder>";
  }
  return tree;
}

}  // namespace mv::test
