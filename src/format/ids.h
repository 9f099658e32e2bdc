#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "format/layer.h"

namespace mv::format {

// A UUID version 4 from the system's random generator, written as 32 lowercase
// hexadecimal digits without hyphens. Nothing if the generator fails.
std::optional<std::string> new_id();

// True for 32 lowercase hexadecimal digits: the only ids that may name a file
// inside the vault folder.
bool is_well_formed_id(std::string_view id) noexcept;

}  // namespace mv::format
