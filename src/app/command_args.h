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
  flag,          // a JSON boolean; an absent key counts as false
};

struct ArgSpec {
  // A text that names a file on disk: a host that hands the page stand-ins
  // for paths turns them back into the path's bytes in these.
  static constexpr bool names_a_file = true;

  std::string_view name;
  ArgType type;
  bool is_path = false;

  constexpr bool operator==(const ArgSpec&) const = default;
};

class CommandArgs {
 public:
  using Value = std::variant<SecretString, std::optional<std::string>, std::vector<std::string>, bool>;

  // Texts are moved out of `args` into wiping holders, so the user's key does not
  // stay behind in the JSON value. The error is a plain-English decoding message.
  // `specs` must outlive the result (the command table's lists do).
  static Result<CommandArgs> decode(std::string_view command, std::span<const ArgSpec> specs, nlohmann::json& args);

  // The decoded value of `arg`, which must be one of the command's own
  // (one of those in app/command_arguments.h); asking for another throws,
  // and the dispatcher answers that as it answers any fault of a body.
  SecretString& text(const ArgSpec& arg) { return std::get<SecretString>(values_.at(index_of(arg))); }
  const std::optional<std::string>& optional_text(const ArgSpec& arg) const {
    return std::get<std::optional<std::string>>(values_.at(index_of(arg)));
  }
  const std::vector<std::string>& text_list(const ArgSpec& arg) const {
    return std::get<std::vector<std::string>>(values_.at(index_of(arg)));
  }
  bool flag(const ArgSpec& arg) const { return std::get<bool>(values_.at(index_of(arg))); }

 private:
  std::size_t index_of(const ArgSpec& arg) const;

  std::span<const ArgSpec> specs_;
  std::vector<Value> values_;
};

}  // namespace mv::app
