#include "base/json_writer.h"
#include "base/layer.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mv::base
