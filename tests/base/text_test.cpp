#include "base/text.h"
#include "base/layer.h"

#include <unicode/uloc.h>

#include <gtest/gtest.h>

namespace mv::base {
namespace {

// Every character with the White_Space property.
constexpr const char* kWhiteSpace[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

TEST(Text, TrimsEveryWhiteSpaceCharacterAtBothEndsOnly) {
  for (const char* ws : kWhiteSpace) {
    SCOPED_TRACE(testing::PrintToString(std::string(ws)));
    const std::string inner = std::string("Minhas") + ws + "Fotos";
    EXPECT_EQ(trim_white_space(std::string(ws) + ws + inner + ws), inner);
    EXPECT_EQ(trim_white_space(std::string(ws) + ws), "");
  }
  std::string all;
  for (const char* ws : kWhiteSpace) all += ws;
  EXPECT_EQ(trim_white_space(all + "x" + all), "x");
}

TEST(Text, KeepsInvisibleCharactersThatAreNotWhiteSpace) {
  // Zero-width space, zero-width no-break space, Mongolian vowel separator.
  for (const char* kept : {"\u200B", "\uFEFF", "\u180E"}) {
    const std::string name = std::string(kept) + "a" + kept;
    EXPECT_EQ(trim_white_space(" " + name + " "), name);
  }
  EXPECT_EQ(trim_white_space("\xFF a \xFF"), "\xFF a \xFF");  // ill-formed bytes are content
}

TEST(Text, LowerCaseIsTheFullMappingOfTheRootLocale) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Fotos", "fotos"},
      {"ΣΑΣ", "σας"},                  // final sigma
      {"ΣΑΣ ΟΔΟΣ", "σας οδος"},        // final at each word end
      {"Σ", "σ"},                      // alone it is not final
      {"İstanbul", "i\u0307stanbul"},  // full mapping keeps the dot
      {"ISPARTA", "isparta"},          // never the Turkish dotless ı
      {"Straße", "straße"},            // lower-casing, not case folding
      {"ÀÉÎÕÜ", "àéîõü"},
      {"Ì", "ì"},  // never the Lithuanian i with a dot above
      {"𐐀", "𐐨"},  // outside the BMP
  };
  const char* saved = uloc_getDefault();
  const std::string previous = saved ? saved : "";
  for (const char* process_locale : {"en_US", "tr_TR", "lt_LT"}) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(process_locale, &status);
    for (const auto& c : cases) EXPECT_EQ(to_lower_case(c.in), c.out) << c.in << " under " << process_locale;
  }
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault(previous.c_str(), &status);
}

}  // namespace
}  // namespace mv::base
