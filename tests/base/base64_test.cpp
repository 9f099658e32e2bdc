#include "base/base64.h"

#include <gtest/gtest.h>

#include "base/layer.h"
#include "format/crypto.h"

namespace mv::base {
namespace {

TEST(Base64, EncodesTheRfc4648Vectors) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode(format::as_bytes(plain)), encoded);
    const auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(decoded->view(), plain);
  }
}

TEST(Base64, RefusesEveryNonCanonicalForm) {
  const char* refused[] = {
      "Zg",        // missing padding
      "Zg=",       // short padding
      "Zh==",      // stray bits after the last byte
      "Zm9=",      // stray bits with one padding character
      "Zm9v\n",    // white space
      " Zm9v",     // white space
      "Zm 9v",     // white space inside
      "Z===",      // too much padding
      "====",      // padding only
      "Zm9v-_==",  // URL-safe alphabet
      "Zg==Zg==",  // padding in the middle
      "A=B=",      // padding between data
  };
  for (const char* text : refused) EXPECT_FALSE(base64_decode(text)) << text;
}

}  // namespace
}  // namespace mv::base
