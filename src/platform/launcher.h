#pragma once
// Hands a file or an address to the program the desktop associates with it.
#include <filesystem>
#include <string_view>

#include "platform/layer.h"

namespace mv::platform {

// Tries GIO's default handler, then xdg-open. False only when neither started a program.
[[nodiscard]] bool launch_default_for_uri(std::string_view uri);

[[nodiscard]] bool launch_default_for_file(const std::filesystem::path& file);

}  // namespace mv::platform
