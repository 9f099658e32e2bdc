#pragma once
// Reads the index's text in one pass, straight into folders and entries.
#include <optional>
#include <string_view>

#include "format/index.h"
#include "format/layer.h"

namespace mv::format {

// The current layout, or the earlier one (a bare array of entries); nothing
// when the text is neither or breaks a reading rule. Unknown members are
// ignored; of a member given twice, the last counts.
std::optional<Index> read_index_text(std::string_view json_text);

}  // namespace mv::format
