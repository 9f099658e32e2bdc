#pragma once
// One process at a time for a vault. Every process that works on it rewrites
// the whole index and clears the temporary folder at start, so a second one
// beside the first would drop the first's files (and their keys) and delete
// its opened copies.
#include <expected>
#include <filesystem>

#include "base/unique_fd.h"
#include "platform/layer.h"

namespace mv::platform {

enum class VaultLockRefusal {
  held_elsewhere,  // another process holds the lock now
  unavailable,     // the folder cannot be made private or opened
};

// Makes `dir` a private folder if it is not one yet and takes an exclusive
// lock on it without waiting. The lock lasts while the descriptor stays open:
// it ends with the process however the process ends, and programs the process
// starts do not inherit it.
std::expected<UniqueFd, VaultLockRefusal> take_vault_lock(const std::filesystem::path& dir);

}  // namespace mv::platform
