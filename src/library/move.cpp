#include "library/move.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/messages.h"
#include "library/layer.h"
#include "library/virtual_folders.h"

namespace mv::library {
namespace {

// The ids met walking up from a target, the target first, and whether the walk
// ran into its step bound. The chain is the same for every moved folder, so it
// is walked once per command instead of once per folder.
struct Ancestry {
  std::unordered_set<std::string_view> ids;
  bool bound_reached = false;
};

Ancestry ancestry_of(std::span<const Folder> folders, std::string_view target) {
  // Where ids repeat in a damaged index, the first folder with the id counts.
  std::unordered_map<std::string_view, const Folder*> by_id;
  by_id.reserve(folders.size());
  for (const Folder& f : folders) by_id.try_emplace(f.id, &f);

  Ancestry ancestry;
  std::string_view current = target;
  for (std::size_t steps = 0;; ++steps) {
    ancestry.ids.insert(current);
    if (steps == kMaxAncestrySteps) {
      ancestry.bound_reached = true;
      return ancestry;
    }
    const auto found = by_id.find(current);
    if (found == by_id.end() || !found->second->parent) return ancestry;
    current = *found->second->parent;
  }
}

bool refused_by(const Ancestry& ancestry, std::string_view moved) {
  return ancestry.bound_reached || ancestry.ids.contains(moved);
}

// The previous value of one changed "folder" or "parent" member.
struct Undo {
  std::optional<std::string>* member;
  std::optional<std::string> previous;
};

}  // namespace

bool may_move_into(std::span<const Folder> folders, std::string_view moved, std::string_view target) {
  return !refused_by(ancestry_of(folders, target), moved);
}

Status move_items(OpenVault& vault, std::span<const std::string> files, std::span<const std::string> folders,
                  const std::optional<std::string>& target) {
  Index& index = vault.unlocked.index;
  if (target) {
    if (find_folder(index.folders, *target) == nullptr) return fail(msg::targetGone);
    if (!folders.empty()) {
      const Ancestry ancestry = ancestry_of(index.folders, *target);
      for (const std::string& moved : folders)
        if (refused_by(ancestry, moved)) return fail(msg::moveIntoSelf);
    }
  }

  const std::unordered_set<std::string_view> file_ids(files.begin(), files.end());
  const std::unordered_set<std::string_view> folder_ids(folders.begin(), folders.end());
  std::vector<Undo> undo;
  auto move = [&](std::optional<std::string>& member) { undo.push_back({&member, std::exchange(member, target)}); };
  if (!file_ids.empty())
    for (Entry& e : index.entries)
      if (file_ids.contains(e.id)) move(e.folder);
  if (!folder_ids.empty())
    for (Folder& f : index.folders)
      if (folder_ids.contains(f.id)) move(f.parent);

  if (auto saved = save_index(vault); !saved) {
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) *it->member = std::move(it->previous);
    return saved;
  }
  return {};
}

}  // namespace mv::library
