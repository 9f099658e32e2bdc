/*
 * Checks the JSON text writer by comparing what it appends to a string with literal JSON. The
 * string and ASCII-only tests run tables of input and exact output, and one test parses both forms
 * again to show that they carry the same value. The object tests chain members onto a caller's
 * string and look at commas, order, null members and nested arrays. The last test also compares
 * the string's buffer address before and after, so the writer must work inside capacity reserved
 * beforehand.
 */
#include "base/json_writer.h"
#include "base/layer.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace mv::base {
namespace {

TEST(JsonWriter, EscapesOnlyWhatJsonRequiresAndKnowsItsSizeExactly) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain / text", R"("plain / text")"},
      {"\"q\" \\ ", R"("\"q\" \\ ")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"日本 😀 é", R"("日本 😀 é")"},
      {"\"start and end\\", R"("\"start and end\\")"},
  };
  for (const auto& c : cases) {
    // The text starts non-empty so that a writer which replaced it instead of appending would
    // fail.
    std::string out = "x";
    json_out::string(out, c.text);
    EXPECT_EQ(out, "x" + c.json);
    // The size counts the quotes and the escapes: the four control bytes 00 01 1f 7f take 2 + 3 *
    // 6 + 1 = 21 bytes, because 7f is written as it is.
    EXPECT_EQ(json_out::string_size(c.text), c.json.size());
  }
  // The bytes from 0x80 up form no valid UTF-8 in this order, so size and output must agree on
  // ill-formed text too; what is written for them is not checked here.
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  std::string out;
  json_out::string(out, every_byte);
  EXPECT_EQ(json_out::string_size(every_byte), out.size());
}

TEST(JsonWriter, AsciiOnlyEscapesEveryOtherCharacterAndMendsIllFormedBytes) {
  struct Case {
    std::string json;
    std::string ascii;
  };
  // Escapes already in the JSON pass through without being escaped twice. A character beyond
  // U+FFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper and lower ten
  // bits give d83d and de00.
  const Case cases[] = {
      {R"({"a":"plain \"text\" \u00e9","n":[1,null]})", R"({"a":"plain \"text\" \u00e9","n":[1,null]})"},
      {R"(["Férias", "日本"])", R"(["F\u00e9rias", "\u65e5\u672c"])"},
      {R"("😀")", R"("\ud83d\ude00")"},
      // A lone continuation byte, a sequence cut short, an overlong form, an
      // encoded surrogate and a byte no UTF-8 has.
      {"\"a\x80"
       "b\"",
       R"("a\ufffdb")"},
      {"\"\xc3\"", R"("\ufffd")"},
      {"\"\xc0\xaf\"", R"("\ufffd\ufffd")"},
      {"\"\xed\xa0\x80\"", R"("\ufffd\ufffd\ufffd")"},
      {"\"\xff\"", R"("\ufffd")"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_out::ascii_only(c.json), c.ascii) << c.json;
}

TEST(JsonWriter, AsciiOnlyTextReadsAsTheSameValue) {
  std::string json = "{\"files\":[";
  for (const char* name : {"Férias 2024.jpg", "日本語.txt", "emoji 😀 and ünïcödé", "tab\there", "quote \" and \\"}) {
    json += "{\"name\":";
    json_out::string(json, name);
    json += "},";
  }
  // Overwrites the comma after the last object with the closing bracket, which works because the
  // list of names is not empty.
  json.back() = ']';
  json += '}';
  const std::string ascii = json_out::ascii_only(json);
  // Without the cast, a signed char of 0x80 or more would be negative and pass the comparison.
  for (const char ch : ascii) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
  EXPECT_EQ(nlohmann::json::parse(ascii), nlohmann::json::parse(json));
}

TEST(JsonWriter, ObjectsAndArraysPlaceTheirCommasAndKeepTheOrderGiven) {
  struct Row {
    std::string name;
    std::optional<std::string> tag;
  };
  const std::vector<Row> rows = {{"a", std::nullopt}, {"b\"", "t"}};
  const auto write_row = [](std::string& out, const Row& row) {
    json_out::Object object(out);
    object.string("name", row.name);
    // An absent tag leaves the member out altogether; calling optional_string with no value would
    // write null instead, as the "z" case below shows.
    if (row.tag) object.optional_string("tag", row.tag);
    object.close();
  };
  const auto write_number = [](std::string& out, int n) { json_out::number(out, static_cast<std::uint64_t>(n)); };
  struct Case {
    const char* what;
    std::function<void(std::string&)> write;
    std::string json;
  };
  const Case cases[] = {
      {"an empty object", [](std::string& out) { json_out::Object(out).close(); }, "{}"},
      {"one member", [](std::string& out) { json_out::Object(out).number("n", 7).close(); }, R"({"n":7})"},
      {"members in the order named, the last ones first",
       [](std::string& out) {
         json_out::Object(out)
             .optional_string("z", std::nullopt)
             .string("a", "x")
             .number("m", 18446744073709551615u)
             .optional_string("b", "y")
             .close();
       },
       R"({"z":null,"a":"x","m":18446744073709551615,"b":"y"})"},
      {"an empty array and one of objects whose members are left out or not",
       [&](std::string& out) {
         json_out::Object(out).array("none", std::vector<Row>{}, write_row).array("rows", rows, write_row).close();
       },
       R"({"none":[],"rows":[{"name":"a"},{"name":"b\"","tag":"t"}]})"},
      {"a bare array",
       [&](std::string& out) {
         json_out::array(out, std::vector{1, 2, 3}, write_number);
       },
       "[1,2,3]"},
  };
  for (const auto& c : cases) {
    std::string out = "prefix:";
    c.write(out);
    EXPECT_EQ(out, "prefix:" + c.json) << c.what;
  }
}

TEST(JsonWriter, ObjectWritesIntoTheCallersReservedTextAlone) {
  // A text reserved once and wiped by its owner must be the only place a value
  // is written: no buffer of the writer's own, no reallocation.
  std::string out;
  // Reserve first and take the address afterwards, since reserving may itself move the buffer. The
  // finished text is 44 bytes, well within 256, so a changed address would mean the string was
  // reallocated or replaced.
  out.reserve(256);
  const char* const buffer = out.data();
  json_out::Object(out)
      .string("key", "c2VjcmV0IGtleSBieXRlcw==")
      .array("n", std::vector{1, 2}, [](std::string& o, int n) { json_out::number(o, static_cast<std::uint64_t>(n)); })
      .close();
  EXPECT_EQ(out.data(), buffer);
  EXPECT_EQ(out, R"({"key":"c2VjcmV0IGtleSBieXRlcw==","n":[1,2]})");
}

}  // namespace
}  // namespace mv::base
