#include "base/json_writer.h"
#include "base/layer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
    std::string out = "x";
    json_out::string(out, c.text);
    EXPECT_EQ(out, "x" + c.json);
    EXPECT_EQ(json_out::string_size(c.text), c.json.size());
  }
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
  json.back() = ']';
  json += '}';
  const std::string ascii = json_out::ascii_only(json);
  for (const char ch : ascii) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
  EXPECT_EQ(nlohmann::json::parse(ascii), nlohmann::json::parse(json));
}

}  // namespace
}  // namespace mv::base
