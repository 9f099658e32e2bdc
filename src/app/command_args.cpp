/*
 * Checks a command's JSON arguments against its list of specs and turns them into typed values.
 * decode walks the specs in order and stores one value for each, so a value sits at the same
 * position as its spec; index_of relies on that to find it. The first mismatch ends decoding with
 * a message, and keys that no spec names are ignored.
 */
#include "app/command_args.h"
#include "app/layer.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace mv::app {
namespace {

// Names the argument and the command but not the value received, so a mistyped key is not echoed
// in the message.
std::string decoding_error(std::string_view command, std::string_view arg, std::string_view problem) {
  return "invalid args `" + std::string(arg) + "` for command `" + std::string(command) + "`: " + std::string(problem);
}

}  // namespace

Result<CommandArgs> CommandArgs::decode(std::string_view command, std::span<const ArgSpec> specs,
                                        nlohmann::json& args) {
  CommandArgs out;
  // specs_ has the span's type or views the same array, so the specs should outlive the result.
  out.specs_ = specs;
  out.values_.reserve(specs.size());
  if (!specs.empty() && !args.is_object() && !args.is_null())
    return fail("invalid args for command `" + std::string(command) + "`: expected a JSON object");
  for (const ArgSpec& wanted : specs) {
    // Stays null when the key is absent or args is null; each case below decides whether that is
    // an error.
    nlohmann::json* value = nullptr;
    if (args.is_object()) {
      const auto it = args.find(wanted.name);
      if (it != args.end()) value = &*it;
    }
    switch (wanted.type) {
      case ArgType::text:
        if (value == nullptr) return fail(decoding_error(command, wanted.name, "missing required key"));
        if (!value->is_string()) return fail(decoding_error(command, wanted.name, "expected a string"));
        // Strings are moved out of the caller's JSON, so args is changed even when a later spec
        // fails.
        out.values_.emplace_back(SecretString(std::move(value->get_ref<std::string&>())));
        break;
      case ArgType::text_or_null:
        if (value == nullptr || value->is_null()) {
          out.values_.emplace_back(std::optional<std::string>{});
        } else if (value->is_string()) {
          out.values_.emplace_back(std::optional<std::string>(std::move(value->get_ref<std::string&>())));
        } else {
          return fail(decoding_error(command, wanted.name, "expected a string or null"));
        }
        break;
      case ArgType::text_list: {
        if (value == nullptr) return fail(decoding_error(command, wanted.name, "missing required key"));
        if (!value->is_array()) return fail(decoding_error(command, wanted.name, "expected an array of strings"));
        std::vector<std::string> list;
        list.reserve(value->size());
        for (auto& item : *value) {
          if (!item.is_string()) return fail(decoding_error(command, wanted.name, "expected an array of strings"));
          list.push_back(std::move(item.get_ref<std::string&>()));
        }
        out.values_.emplace_back(std::move(list));
        break;
      }
      case ArgType::flag:
        if (value == nullptr || value->is_null()) {
          // An absent or null flag counts as false, but the number 0 is refused.
          out.values_.emplace_back(false);
        } else if (value->is_boolean()) {
          out.values_.emplace_back(value->get<bool>());
        } else {
          return fail(decoding_error(command, wanted.name, "expected true or false"));
        }
        break;
    }
  }
  return out;
}

std::size_t CommandArgs::index_of(const ArgSpec& arg) const {
  for (std::size_t i = 0; i < specs_.size(); ++i)
    if (specs_[i] == arg) return i;
  // Asking for an undeclared argument is a mistake in the calling code, not bad input, hence a
  // throw instead of a failed Result.
  throw std::out_of_range("the command takes no argument `" + std::string(arg.name) + "`");
}

}  // namespace mv::app
