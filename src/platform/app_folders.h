#pragma once
// Where the application keeps its vault and its temporary decrypted copies.
#include <filesystem>
#include <optional>

#include "platform/durable_files.h"
#include "platform/layer.h"

namespace mv::platform {

inline constexpr const char* kAppIdentifier = "com.ostrinaworks.app";
inline constexpr const char* kProductName = "Marrowvale";

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; nothing
// when neither is set to an absolute path.
std::optional<std::filesystem::path> local_data_dir();

// $XDG_RUNTIME_DIR/Marrowvale (per user, private, in memory); without a runtime
// folder, ${TMPDIR:-/tmp}/Marrowvale-<uid>.
std::filesystem::path user_temp_dir();

// Deletes a folder tree that belongs to this user, ignoring every error. A link
// in its place is removed without following it; a folder owned by someone else
// is left alone.
void remove_private_tree(const std::filesystem::path& dir) noexcept;

// Creates `dir` (and missing parents) with mode 0700, or accepts it if it is
// already a real folder owned by this user; refuses a link or a stranger's folder.
IoStatus ensure_private_dir(const std::filesystem::path& dir);

}  // namespace mv::platform
