#pragma once
// Decoding of a command's named arguments from its JSON object.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/layer.h"
#include "base/result.h"
#include "base/secure.h"

namespace mv::app {

enum class ArgType {
  text,          // a JSON string
  text_or_null,  // a JSON string or null; an absent key counts as null
  text_list,     // a JSON array of strings
};

struct ArgSpec {
  std::string_view name;
  ArgType type;
};

class CommandArgs {
 public:
  using Value = std::variant<SecretString, std::optional<std::string>, std::vector<std::string>>;

  // Texts are moved out of `args` into wiping holders, so the user's key does not
  // stay behind in the JSON value. The error is a plain-English decoding message.
  static Result<CommandArgs> decode(std::string_view command, std::span<const ArgSpec> specs, nlohmann::json& args);

  SecretString& text(std::size_t i) { return std::get<SecretString>(values_.at(i)); }
  const std::optional<std::string>& optional_text(std::size_t i) const {
    return std::get<std::optional<std::string>>(values_.at(i));
  }
  const std::vector<std::string>& text_list(std::size_t i) const {
    return std::get<std::vector<std::string>>(values_.at(i));
  }

 private:
  std::vector<Value> values_;
};

}  // namespace mv::app
