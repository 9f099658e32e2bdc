#pragma once
// A copy of the vault's header kept elsewhere: with the key it opens the
// vault's files should "vault.json" itself be lost.
#include <filesystem>

#include "base/result.h"
#include "library/layer.h"
#include "library/vault_state.h"

namespace mv::library {

// Writes the bytes of "vault.json" to `dest` the way a restored file is
// written: the destination checks of restoring, a transient name beside it,
// sync, rename, folder sync. Nothing is left under the transient name.
Status export_header(const OpenVault& vault, const std::filesystem::path& dest);

}  // namespace mv::library
