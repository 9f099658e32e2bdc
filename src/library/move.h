#pragma once
// Moving files and folders between virtual folders: only the index changes.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "format/index.h"
#include "library/layer.h"
#include "library/vault_state.h"

namespace mv::library {

// An ancestry walk gives up after this many steps, so a damaged index whose
// parent links form a loop cannot keep it going; such a target is refused.
inline constexpr std::size_t kMaxAncestrySteps = 10000;

// False when `target` is `moved` or lies inside it, or when the walk from the
// target towards the top level takes kMaxAncestrySteps steps.
bool may_move_into(std::span<const Folder> folders, std::string_view moved, std::string_view target);

// Puts the listed files and folders into `target` (nothing: the top level).
// Every check runs before anything changes; ids naming nothing are ignored.
// Either all listed items move and the index is saved once, or nothing changes.
Status move_items(OpenVault& vault, std::span<const std::string> files, std::span<const std::string> folders,
                  const std::optional<std::string>& target);

}  // namespace mv::library
