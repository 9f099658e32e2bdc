#pragma once
// Failures are values: every operation returns its result or an Error, which
// holds the catalogue text the user will read and, for tests and debugging, the
// system cause that led to it. Only the text ever reaches an answer.
#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "base/layer.h"

namespace mv::base {

class Error {
 public:
  Error() = default;
  explicit Error(std::string_view text) : text_(text) {}
  // A literal is a text with no cause, so `ok ? "" : result.error()` reads naturally.
  Error(const char* text) : text_(text) {}  // NOLINT(google-explicit-constructor)
  // `call` names the step that failed ("fsync", "rename"); it must outlive the
  // error, so it is always a literal.
  Error(std::string_view text, std::error_code cause, std::string_view call = {})
      : text_(text), cause_(cause), call_(call) {}

  // The catalogue text: what an answer carries, and all an answer carries.
  const std::string& text() const noexcept { return text_; }
  std::error_code cause() const noexcept { return cause_; }
  std::string_view call() const noexcept { return call_; }

  // Two errors are the same failure when the user would read the same text;
  // the cause is detail.
  friend bool operator==(const Error& a, const Error& b) noexcept { return a.text_ == b.text_; }
  friend bool operator==(const Error& a, std::string_view text) noexcept { return a.text_ == text; }
  friend bool operator==(const Error& a, const char* text) noexcept { return a.text_ == text; }

  // For tests' failure output only: the text, then the call and its cause.
  friend std::ostream& operator<<(std::ostream& out, const Error& error) {
    out << error.text_;
    if (!error.call_.empty() || error.cause_) {
      out << " [";
      if (!error.call_.empty()) out << error.call_ << ": ";
      out << (error.cause_ ? error.cause_.message() : std::string("no system cause")) << ']';
    }
    return out;
  }

 private:
  std::string text_;
  std::error_code cause_;
  std::string_view call_;
};

// The older name, kept for the many places that speak of a failure's message.
using Message = Error;

template <class T>
using Result = std::expected<T, Error>;

using Status = Result<void>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string_view text) { return std::unexpected<Error>(Error(text)); }

// A failure whose cause is known: the system's code and the call that gave it.
[[nodiscard]] inline std::unexpected<Error> fail(std::string_view text, std::error_code cause,
                                                 std::string_view call = {}) {
  return std::unexpected<Error>(Error(text, cause, call));
}

// Turns a system-level result (an error code) into the backend's: the value
// passes through, a failure becomes `text` with the code kept as its cause.
template <class T>
[[nodiscard]] Result<T> or_fail(std::expected<T, std::error_code> result, std::string_view text,
                                std::string_view call = {}) {
  if (!result) return fail(text, result.error(), call);
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace mv::base

// Passes a failure up unchanged, or yields the value: `auto file = MV_TRY(open(path));`.
// A GNU statement expression (g++ and clang), so it reads as one expression at
// the call site; __extension__ keeps -Wpedantic quiet about it.
#define MV_TRY(expression)                                                          \
  __extension__({                                                                   \
    auto mv_try_result_ = (expression);                                             \
    if (!mv_try_result_) return std::unexpected(std::move(mv_try_result_).error()); \
    std::move(mv_try_result_).value();                                              \
  })
