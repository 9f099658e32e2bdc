#pragma once
// A copy of the vault's header kept elsewhere: with the key it opens the
// vault's files should "vault.json" itself be lost.
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.h"
#include "library/layer.h"
#include "library/vault_state.h"

namespace mv::library {

// Writes the bytes of "vault.json" to `dest` the way a restored file is
// written: the destination checks of restoring, a transient name beside it,
// sync, rename, folder sync. Nothing is left under the transient name.
Status export_header(const OpenVault& vault, const std::filesystem::path& dest);

// Writes `bytes` to `dest` in the same way: what every copy the user asks to
// keep outside the vault goes through.
Status write_copy_outside(const OpenVault& vault, const std::filesystem::path& dest,
                          std::span<const std::uint8_t> bytes);

}  // namespace mv::library
