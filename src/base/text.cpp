/*
 * Walks UTF-8 text with ICU macros and leaves lower-casing to ICU. ICU indexes with signed 32-bit
 * offsets, so text over INT32_MAX bytes is turned away before any walk: validation gives false,
 * trimming returns the text unchanged and lower-casing gives nothing. Counting needs no ICU and
 * has no such limit.
 */
#include "base/text.h"
#include "base/layer.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstdint>

namespace mv::base {

bool is_valid_utf8(std::string_view text) noexcept {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // U8_NEXT moves i past the sequence and sets c negative when it is ill-formed.
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::size_t count_scalars(std::string_view text) noexcept {
  std::size_t count = 0;
  // Every byte that is not a continuation byte starts a scalar value.
  for (const char ch : text)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
  return count;
}

std::string_view trim_white_space(std::string_view text) noexcept {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return text;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    // A copy is advanced, so begin stays on the first character that is not white space.
    std::int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  // The backward walk stops at begin. The bytes 20 61 E3 80 80 (space, "a", U+3000) give begin 1
  // and end 2, leaving "a"; text that is all white space skips this loop and gives an empty view.
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::optional<std::string> to_lower_case(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  std::string lower;
  // The size is only a starting capacity: the result can be longer, as with "İ", which grows from
  // two bytes to three.
  icu::StringByteSink<std::string> sink(&lower, static_cast<std::int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  // "" is ICU's root locale; a null locale would mean the process default.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink, nullptr,
                            status);
  if (U_FAILURE(status)) return std::nullopt;
  return lower;
}

}  // namespace mv::base
