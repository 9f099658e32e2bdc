#pragma once
// The one piece of shared state in the backend and its one lock.
#include <memory>
#include <mutex>
#include <optional>

#include "app/layer.h"
#include "base/result.h"
#include "base/unique_fd.h"
#include "library/vault_state.h"

namespace mv::app {

struct AppState {
  std::mutex mutex;  // held for the whole body of every command but those that never wait
  VaultState state;
  // Another process (a window or a runner) works on this vault: this one
  // refuses every command and touches neither the vault nor the temporary
  // folder, not even when it ends.
  bool open_elsewhere = false;
  // Held from set-up to exit by the one process that works on the vault.
  std::optional<UniqueFd> writer_lock;
};

// Ends the unlocked vault (wiping the master key and the index's secrets) and
// deletes the temporary folder, ignoring errors. Call with the lock held.
void lock_vault(VaultState& state) noexcept;

// Computes the folders and takes the vault for this process alone; then
// clears the temporary folder left by an earlier run. Creates only the
// vault's parent folder, which holds the lock. When another process holds the
// vault, the state is marked open elsewhere and nothing is cleared. Fails when
// the user's data folder cannot be determined or the lock cannot be taken.
Result<std::unique_ptr<AppState>> set_up_app_state();

inline constexpr const char* kStartupFailure = "falha ao iniciar o Marrowvale";

}  // namespace mv::app
