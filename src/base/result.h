#pragma once
// Failures are values: every operation returns its result or one message text.
#include <expected>
#include <string>
#include <string_view>

#include "base/layer.h"

namespace mv::base {

using Message = std::string;

template <class T>
using Result = std::expected<T, Message>;

using Status = Result<void>;

[[nodiscard]] inline std::unexpected<Message> fail(std::string_view text) {
  return std::unexpected<Message>(Message(text));
}

}  // namespace mv::base
