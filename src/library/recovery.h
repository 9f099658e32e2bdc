#pragma once
// A recovery key: a second way to the vault's master key, for a user who has
// lost the key that opens it. The code is shown once and never stored; only
// the master key wrapped under it is, in "recovery.json".
#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "base/secure.h"
#include "library/layer.h"
#include "library/vault_state.h"

namespace mv::library {

// Draws a new code, wraps the open vault's master key under it and replaces
// "recovery.json" through its transient name. The code is the answer; an
// earlier code stops working. A refusal leaves the earlier code (or none)
// working: a new file that landed but could not be made durable is put back,
// and one that could not be put back either is a success.
Result<SecretString> create_recovery_key(const OpenVault& vault);

// Removes "recovery.json" (and makes that durable): no code opens the vault
// any more. "No recovery key" when there is none.
Status remove_recovery_key(const OpenVault& vault);

struct RecoveryKeyStatus {
  bool exists = false;
  std::uint64_t created = 0;  // seconds since the epoch; 0 when unknown
};
Result<RecoveryKeyStatus> recovery_key_status(const OpenVault& vault);

// Opens the master key with `code`, checks that it opens this vault's index,
// then replaces the header with one under `new_key` as a key change does (the
// same rules for the new key, the same guarantee: the old key or the new one
// opens, never neither) and leaves the vault unlocked. "recovery.json" is not
// touched, so the code keeps working. Both texts are wiped in every outcome.
Status recover_with_code(VaultState& state, SecretString& code, SecretString& new_key);

// Writes a code the user asks to keep as a file to `dest`, as an exported
// header is written: the code as shown (groups joined by dashes) and a line
// end. Only the shape of the code is checked ("wrong code" otherwise), so
// that a mistyped one is never saved. The code text is wiped in every outcome.
Status save_recovery_code(const OpenVault& vault, SecretString& code, const std::filesystem::path& dest);

}  // namespace mv::library
