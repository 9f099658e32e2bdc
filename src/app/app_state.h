#pragma once
// The one piece of shared state in the backend and its one lock.
#include <memory>
#include <mutex>

#include "app/layer.h"
#include "base/result.h"
#include "library/vault_state.h"

namespace mv::app {

struct AppState {
  std::mutex mutex;  // held for the whole body of every command but open_support
  VaultState state;
};

// Ends the unlocked vault (wiping the master key and the index's secrets) and
// deletes the temporary folder, ignoring errors. Call with the lock held.
void lock_vault(VaultState& state) noexcept;

// Computes the folders and clears the temporary folder left by an earlier run.
// Creates nothing. Fails when the user's data folder cannot be determined.
Result<std::unique_ptr<AppState>> set_up_app_state();

inline constexpr const char* kStartupFailure = "falha ao iniciar o Marrowvale";

}  // namespace mv::app
