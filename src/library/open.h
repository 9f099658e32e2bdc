#pragma once
// Opening a protected file with the desktop's program for its type, from a
// decrypted copy under the temporary folder that is removed on lock, exit and start.
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.h"
#include "library/layer.h"
#include "library/vault_state.h"
#include "library/watch.h"

namespace mv::library {

// Starts the program for a file; false when no program could be started.
using FileLauncher = std::function<bool(const std::filesystem::path&)>;

// Decrypts the file to temp_dir/<fresh uuid>/<last component of its name> and
// hands that copy to `launch`. The vault is not changed. `watch` hears of the
// bytes written and may stop it before the launch ("cancelled", with the copy's
// folder removed).
Status open_file(const OpenVault& vault, std::string_view id, const FileLauncher& launch, Watch watch = {});

}  // namespace mv::library
