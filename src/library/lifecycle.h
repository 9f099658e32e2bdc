#pragma once
// The commands that move the vault between "none", "locked" and "unlocked".
#include <string_view>

#include "base/result.h"
#include "base/secure.h"
#include "library/layer.h"
#include "library/vault_state.h"

namespace mv::library {

// "none", "locked" or "unlocked".
std::string_view vault_status(const VaultState& state);

// Creates the vault and leaves it unlocked; the key text is wiped in every outcome.
Status create_vault(VaultState& state, SecretString& key);

// A failed unlock changes nothing; the key text is wiped in every outcome.
Status unlock_vault(VaultState& state, SecretString& key);

}  // namespace mv::library
