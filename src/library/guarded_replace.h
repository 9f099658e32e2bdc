#pragma once
// Replacing a small file whose bytes decide which secret opens the vault
// ("vault.json", "recovery.json"), so that the answer always names the file
// that is on the disk afterwards.
#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "base/secure.h"
#include "library/layer.h"

namespace mv::library {

// Writes `text` to `path` through its transient name. When that fails, the
// bytes that were there (`before`; no file at all when it is null) go back in
// place and the answer is the failure. When putting them back fails too, the
// file on the disk decides: the new text there is a success.
Status replace_or_put_back(const std::filesystem::path& path, std::string_view text, const SecretBytes* before);

}  // namespace mv::library
