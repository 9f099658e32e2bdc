#pragma once
// Appends compact JSON pieces to a text. Strings get standard escaping: the
// quotation mark, the reverse solidus and U+0000..U+001F; everything else,
// including "/" and non-ASCII UTF-8, is written unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/layer.h"

namespace mv::base::json_out {

void string(std::string& out, std::string_view text);
void optional_string(std::string& out, const std::optional<std::string>& text);
void number(std::string& out, std::uint64_t value);
// `"name":` — member names are fixed ASCII and need no escaping.
void key(std::string& out, std::string_view name);

// Upper bound of the bytes string() appends for `text`.
constexpr std::size_t string_bound(std::string_view text) { return text.size() * 6 + 2; }

// Exactly the bytes string() appends for `text`. Sizing a large text with this
// rather than the bound keeps its buffer (and the wiping of it) near its length.
std::size_t string_size(std::string_view text) noexcept;

// The JSON text `json` in ASCII alone: every character past it written as a
// \uXXXX escape (two, a surrogate pair, past U+FFFF) and every ill-formed UTF-8
// sequence as U+FFFD. Any parser reads the same value from it. Only a string
// can hold such characters in a JSON text, and inside one an escape means the
// character itself.
std::string ascii_only(std::string_view json);

// Most bytes number() appends: the digits of 18446744073709551615.
inline constexpr std::size_t kNumberBound = 20;

// One JSON object written into `out` as its members are named, the commas
// placed by the writer. It holds only a reference to the caller's text: every
// byte goes there, so a text its owner reserved once and wipes (an index holds
// file keys) is the only place a value is ever written to. Members appear in
// the order they are named, which for a stored form is part of the format.
class Object {
 public:
  explicit Object(std::string& out) : out_(out) { out_ += '{'; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Object& string(std::string_view name, std::string_view value) {
    member(name);
    json_out::string(out_, value);
    return *this;
  }
  // `null` for an absent text.
  Object& optional_string(std::string_view name, const std::optional<std::string>& value) {
    member(name);
    json_out::optional_string(out_, value);
    return *this;
  }
  Object& number(std::string_view name, std::uint64_t value) {
    member(name);
    json_out::number(out_, value);
    return *this;
  }
  // `"name":[...]`, each item written by `write_item(out, item)`.
  template <class Range, class WriteItem>
  Object& array(std::string_view name, const Range& items, WriteItem&& write_item);

  // The closing brace; the object takes no members after it.
  void close() { out_ += '}'; }

 private:
  void member(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    key(out_, name);
  }

  std::string& out_;
  bool first_ = true;
};

// One object written a member a line, as the stored key files are: two-space
// indent, LF line ends, no final newline. Members appear in the order named.
class PrettyObject {
 public:
  explicit PrettyObject(std::string& out) : out_(out) { out_ += '{'; }
  PrettyObject(const PrettyObject&) = delete;
  PrettyObject& operator=(const PrettyObject&) = delete;

  PrettyObject& string(std::string_view name, std::string_view value) {
    member(name);
    json_out::string(out_, value);
    return *this;
  }
  PrettyObject& number(std::string_view name, std::uint64_t value) {
    member(name);
    json_out::number(out_, value);
    return *this;
  }
  void close() { out_ += "\n}"; }

 private:
  void member(std::string_view name) {
    out_ += first_ ? "\n  " : ",\n  ";
    first_ = false;
    json_out::string(out_, name);
    out_ += ": ";
  }

  std::string& out_;
  bool first_ = true;
};

// `[...]` of `items`, each written by `write_item(out, item)`, commas between.
template <class Range, class WriteItem>
void array(std::string& out, const Range& items, WriteItem&& write_item) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    write_item(out, item);
  }
  out += ']';
}

template <class Range, class WriteItem>
Object& Object::array(std::string_view name, const Range& items, WriteItem&& write_item) {
  member(name);
  json_out::array(out_, items, std::forward<WriteItem>(write_item));
  return *this;
}

}  // namespace mv::base::json_out
