#pragma once
// Describing the entries of a held folder by name, relative to the open folder
// itself: no path is walked again for each one, which is what a backup of many
// files spends most of its time on when nothing has changed.
#include <expected>
#include <string_view>
#include <system_error>

#include "platform/file_syscalls.h"
#include "platform/held_folder.h"
#include "platform/layer.h"

namespace mv::platform {

// The entry `name` of `folder` itself: a link is described as a link. A name
// with a slash or a NUL, or "." or "..", is refused (EINVAL).
std::expected<FileFacts, std::error_code> facts_in(const HeldFolder& folder, std::string_view name);

}  // namespace mv::platform
