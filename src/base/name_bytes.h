#pragma once
// File names are bytes; answers are UTF-8 text. A name that is not valid
// UTF-8 is told in a form that is, and taken back from that form exactly.
#include <optional>
#include <string>
#include <string_view>

#include "base/layer.h"

namespace mv::base {

// A valid UTF-8 name as it is. Any other: every byte outside a well-formed
// sequence, and every "%", as "%XX" (upper-case hex); the well-formed
// characters between them as they are. "\xff\xfe.part" -> "%FF%FE.part".
std::string name_as_text(std::string_view name);

// The name that name_as_text() turned into `text`, when `text` is such a
// form of a name that is not valid UTF-8; nothing for any other text (a valid
// name is its own text, and a form that is not exactly the one name_as_text()
// makes names nothing).
std::optional<std::string> name_from_text(std::string_view text);

// For showing only: the name with each byte outside a well-formed sequence as U+FFFD.
std::string name_for_display(std::string_view name);

}  // namespace mv::base
