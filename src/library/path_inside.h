#pragma once
// Whether a path the user gave leads into one of the app's own folders, where
// hiding would take in the vault's files and restoring would overwrite them.
#include <filesystem>

#include "library/layer.h"

namespace mv::library {

// Component by component ("/vault-old" is not inside "/vault"), first on the
// path as given (made absolute, "." and ".." folded), then with the links of
// its folder resolved, so a linked folder elsewhere cannot lead inside. The
// last component itself is not followed: it is the name that would be read,
// replaced or deleted. A folder counts as inside itself.
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace mv::library
