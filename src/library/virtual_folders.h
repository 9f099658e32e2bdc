#pragma once
// Virtual folders: records of the index only, never folders on disk, so a name
// may hold any character. Sibling names are unique ignoring case.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "format/index.h"
#include "library/layer.h"
#include "library/vault_state.h"

namespace mv::library {

inline constexpr std::size_t kMaxFolderNameScalars = 120;

// The requested name without surrounding White_Space, 1 to 120 scalar values.
Result<std::string> validate_folder_name(std::string_view requested);

// True when a folder under `parent` (other than `skip_id`) has `name` once both
// are mapped to lower case. Parents and ids compare byte for byte.
bool name_taken(std::span<const Folder> folders, std::string_view name, const std::optional<std::string>& parent,
                std::optional<std::string_view> skip_id = std::nullopt);

// The first folder with that id, or nothing.
const Folder* find_folder(std::span<const Folder> folders, std::string_view id);

// Each of these saves the index before answering; a failure leaves the index,
// in memory and on disk, as it was.
Result<Folder> create_folder(OpenVault& vault, std::string_view requested_name,
                             const std::optional<std::string>& parent);
Status rename_folder(OpenVault& vault, std::string_view id, std::string_view requested_name);
Status delete_folder(OpenVault& vault, std::string_view id);

}  // namespace mv::library
