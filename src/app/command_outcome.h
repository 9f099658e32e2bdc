#pragma once
// What a command answers: a JSON value (as text) or one message.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "app/layer.h"
#include "base/result.h"

namespace mv::app {

using JsonText = std::string;
using CommandOutcome = std::expected<JsonText, Message>;

// A reading body copies what it needs while the lock is held and returns one of
// these; the dispatcher runs it after releasing the lock, so writing a large
// answer never keeps other commands waiting.
using DeferredJson = std::move_only_function<JsonText()>;
using DeferredOutcome = std::expected<DeferredJson, Message>;

inline CommandOutcome json_null() { return JsonText("null"); }

// A JSON string value with standard escaping.
CommandOutcome json_string(std::string_view text);

// Turns a Status into `null` or its message.
inline CommandOutcome null_or_message(const Status& status) {
  MV_TRY(status);
  return json_null();
}

}  // namespace mv::app
