// Names that are bytes, told as text and taken back from it.
#include "base/name_bytes.h"

#include <gtest/gtest.h>

#include <string>

#include "base/layer.h"
#include "base/text.h"

namespace mv::base {
namespace {

TEST(NameBytes, EachNameIsToldAsValidTextAndTakenBackExactly) {
  const struct {
    std::string name;
    std::string text;
    std::string display;
  } cases[] = {
      {"plain.part", "plain.part", "plain.part"},
      {"50%.part", "50%.part", "50%.part"},  // valid names stay as they are, percent and all
      {"caf\xc3\xa9.vq", "caf\xc3\xa9.vq", "caf\xc3\xa9.vq"},
      {"\xff\xfe.part", "%FF%FE.part", "\xef\xbf\xbd\xef\xbf\xbd.part"},
      {"50%\xff.part", "50%25%FF.part", "50%\xef\xbf\xbd.part"},
      {"caf\xc3\xa9\xc3.part", "caf\xc3\xa9%C3.part", "caf\xc3\xa9\xef\xbf\xbd.part"},       // cut sequence
      {"\xed\xa0\x80.part", "%ED%A0%80.part", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.part"},  // a surrogate
      {"\xc0\xaf.part", "%C0%AF.part", "\xef\xbf\xbd\xef\xbf\xbd.part"},                     // an overlong "/"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(name_as_text(c.name), c.text);
    EXPECT_EQ(name_for_display(c.name), c.display);
    EXPECT_TRUE(is_valid_utf8(name_as_text(c.name)));
    // A valid name is taken as itself, never through the escaped form.
    EXPECT_EQ(name_from_text(c.text), is_valid_utf8(c.name) ? std::nullopt : std::optional(c.name));
  }
}

TEST(NameBytes, EveryByteRoundTripsInAnyPlaceOfAName) {
  for (int b = 1; b < 256; ++b) {
    for (const std::string& name : {std::string(1, static_cast<char>(b)) + "\xff.part",
                                    "a\xfe" + std::string(1, static_cast<char>(b)) + ".part"}) {
      const std::string text = name_as_text(name);
      ASSERT_TRUE(is_valid_utf8(text)) << b;
      ASSERT_EQ(name_from_text(text), name) << b;
    }
  }
}

TEST(NameBytes, OnlyTheOneEscapedFormOfANameIsTakenBack) {
  for (const char* text : {"%ff%fe.part", "%F", "%FF%F", "%FG.part", "%25.part", "%41%FF.part", "A%FF%2e.part",
                           "%FF%00.part", "x.part", ""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(name_from_text(text), std::nullopt);
  }
}

}  // namespace
}  // namespace mv::base
