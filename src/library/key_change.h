#pragma once
// Changing the key that opens the vault. Only the header's values change: the
// master key stays, so no blob, thumbnail or index is rewritten.
#include <filesystem>

#include "base/result.h"
#include "base/secure.h"
#include "library/layer.h"
#include "library/vault_state.h"

namespace mv::library {

// Checks `new_key` (at least 10 scalar values), then that `old_key` unwraps
// the master key of the open vault, then wraps that master key under a key
// derived from `new_key` with a fresh salt, a fresh nonce and the current
// default Argon2id parameters, and replaces "vault.json" through its transient
// name. When this fails the old key still opens the vault; after it succeeds
// only the new one does (a failure that could not put the old header back, with
// the new one on the disk, is a success). Both key texts are wiped in every outcome.
Status change_key(OpenVault& vault, SecretString& old_key, SecretString& new_key);

// The step every key change shares, whatever proved the right to make it:
// wraps `master` under a key derived from `new_key` (fresh salt and nonce,
// default parameters) and replaces "vault.json", whose bytes before the change
// are `before`. The same guarantee as change_key: on failure the header that
// was there stays or goes back; a failure that leaves the new header on the
// disk is a success. The caller has checked the key rules. `new_key` is wiped.
Status replace_header(const std::filesystem::path& vault_dir, const Key32& master, SecretString& new_key,
                      const SecretBytes& before);

}  // namespace mv::library
