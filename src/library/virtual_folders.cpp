/*
 * Checks, creates, renames and deletes folder records in the unlocked vault's index. Each change
 * follows one path: test the request against the records in memory, alter them, then call
 * save_index. If the save fails, the same function undoes its own alteration, so memory goes back
 * to what it held before. Iterators and positions in the folder vector are held across the save,
 * so nothing else may change it meanwhile.
 */
#include "library/virtual_folders.h"

#include <algorithm>

#include "base/messages.h"
#include "base/text.h"
#include "format/ids.h"
#include "library/layer.h"

namespace mv::library {
namespace {

// Only memory exhaustion makes the mapping fail; the exact bytes then still
// catch a true duplicate.
std::string lower_or_exact(std::string_view text) {
  auto lower = to_lower_case(text);
  return lower ? std::move(*lower) : std::string(text);
}

}  // namespace

Result<std::string> validate_folder_name(std::string_view requested) {
  const std::string_view name = trim_white_space(requested);
  if (name.empty()) return fail(msg::nameEmpty);
  // Counted in scalar values after trimming, not in bytes: 120 two-byte letters pass although they
  // fill 240 bytes.
  if (count_scalars(name) > kMaxFolderNameScalars) return fail(msg::nameLong);
  return std::string(name);
}

bool name_taken(std::span<const Folder> folders, std::string_view name, const std::optional<std::string>& parent,
                std::optional<std::string_view> skip_id) {
  const std::string wanted = lower_or_exact(name);
  for (const Folder& folder : folders) {
    // Two empty parents compare equal, so top-level folders are siblings of one another; "Fotos"
    // there does not block "fotos" inside another folder.
    if (folder.parent != parent) continue;
    if (skip_id && folder.id == *skip_id) continue;
    if (lower_or_exact(folder.name) == wanted) return true;
  }
  return false;
}

const Folder* find_folder(std::span<const Folder> folders, std::string_view id) {
  const auto it = std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == id; });
  return it == folders.end() ? nullptr : &*it;
}

Result<Folder> create_folder(OpenVault& vault, std::string_view requested_name,
                             const std::optional<std::string>& parent) {
  auto name = MV_TRY(validate_folder_name(requested_name));
  auto& folders = vault.unlocked.index.folders;
  if (parent && find_folder(folders, *parent) == nullptr) return fail(msg::targetGone);
  if (name_taken(folders, name, parent)) return fail(msg::folderExists);
  auto id = new_id();
  // Without random bytes there is no id, and nothing has been written yet.
  if (!id) return fail(msg::saveFail);

  folders.push_back({std::move(*id), std::move(name), parent, now_secs()});
  if (auto saved = save_index(vault); !saved) {
    // The new record is still the last one, so dropping the last undoes the push.
    folders.pop_back();
    return std::unexpected(saved.error());
  }
  return folders.back();
}

Status rename_folder(OpenVault& vault, std::string_view id, std::string_view requested_name) {
  auto name = MV_TRY(validate_folder_name(requested_name));
  auto& folders = vault.unlocked.index.folders;
  const auto it = std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == id; });
  if (it == folders.end()) return fail(msg::folderNotFound);
  // Skipping the folder itself lets "Fotos" become "FOTOS".
  if (name_taken(folders, name, it->parent, it->id)) return fail(msg::folderExists);

  // The name is the only thing that changes, so keeping it is keeping the index.
  std::string old_name = std::exchange(it->name, std::move(name));
  if (auto saved = save_index(vault); !saved) {
    it->name = std::move(old_name);
    return saved;
  }
  return {};
}

Status delete_folder(OpenVault& vault, std::string_view id) {
  Index& index = vault.unlocked.index;
  const auto it = std::find_if(index.folders.begin(), index.folders.end(), [&](const Folder& f) { return f.id == id; });
  if (it == index.folders.end()) return fail(msg::folderNotFound);
  // Entries and subfolders point at their folder by id, so removing one in use would leave them
  // under an id that is gone. Direct children are enough to check: anything deeper sits in a
  // subfolder that already blocks the delete.
  const bool holds_file =
      std::any_of(index.entries.begin(), index.entries.end(), [&](const Entry& e) { return e.folder == id; });
  const bool holds_folder =
      std::any_of(index.folders.begin(), index.folders.end(), [&](const Folder& f) { return f.parent == id; });
  if (holds_file || holds_folder) return fail(msg::folderNotEmpty);

  // Removing one record and putting it back at its place restores the index.
  const auto place = it - index.folders.begin();
  Folder removed = std::move(*it);
  index.folders.erase(it);
  if (auto saved = save_index(vault); !saved) {
    // The erase invalidated `it`, so the saved position finds the spot: the third of five folders
    // has place 2 and goes back in front of the record now at index 2.
    index.folders.insert(index.folders.begin() + place, std::move(removed));
    return saved;
  }
  return {};
}

}  // namespace mv::library
