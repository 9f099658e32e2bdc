/*
 * Follows the vault header from its JSON text to the master key it wraps. The first tests cover
 * the text alone, what is written and what is accepted back; the next cover the limits on the
 * derivation costs, which are checked before Argon2id runs. The last header tests create a header,
 * write it to a folder and unwrap it again, and pin which message each kind of damage gives.
 * Creating and unwrapping both empty the key text they are handed, whether or not they succeed, so
 * each call needs a SecretString of its own.
 */
#include "format/header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "base/messages.h"
#include "base/text.h"
#include "format/layer.h"
#include "support/temp_dir.h"

namespace mv::format {
namespace {

// Well formed but not a real wrapping: 24 base64 characters for a 16-byte salt, 16 for a 12-byte
// nonce and 64 for 48 bytes of wrapped key. The version and costs keep their defaults, which the
// layout test pins.
Header sample_header() {
  Header h;
  h.salt = "AAECAwQFBgcICQoLDA0ODw==";
  h.nonce = "AAECAwQFBgcICQoL";
  h.wrapped_key = std::string(64, 'A');
  return h;
}

TEST(Header, SerialisesToThePrettyLayoutByteForByte) {
  EXPECT_EQ(serialize_header(sample_header()),
            "{\n"
            "  \"version\": 1,\n"
            "  \"m_cost\": 65536,\n"
            "  \"t_cost\": 3,\n"
            "  \"p_cost\": 4,\n"
            "  \"salt\": \"AAECAwQFBgcICQoLDA0ODw==\",\n"
            "  \"nonce\": \"AAECAwQFBgcICQoL\",\n"
            "  \"wrapped_key\": \"" +
                std::string(64, 'A') +
                "\"\n"
                "}");
}

TEST(Header, ParsingKeepsVersionIgnoresExtrasAndRequiresAllSeven) {
  const std::string good = serialize_header(sample_header());
  ASSERT_TRUE(parse_header(good));

  std::string version7 = good;
  // 12 is the length of the text being replaced, quotes, colon and space included. Parsing hands
  // an unknown version on instead of refusing it.
  version7.replace(version7.find("\"version\": 1"), 12, "\"version\": 7");
  ASSERT_TRUE(parse_header(version7));
  EXPECT_EQ(parse_header(version7)->version, 7u);

  std::string extra = good;
  // Position 2 is just after the opening brace and its newline, so the added member becomes the
  // first one.
  extra.insert(2, "  \"comment\": [1, 2],\n");
  EXPECT_TRUE(parse_header(extra));

  const char* required[] = {"version", "m_cost", "t_cost", "p_cost", "salt", "nonce", "wrapped_key"};
  for (const char* name : required) {
    std::string renamed = good;
    // Renaming keeps the JSON valid, and an unknown member is allowed, so the refusal can come
    // only from the missing name. The 2 covers the quotes around it.
    renamed.replace(renamed.find(std::string("\"") + name + "\""), std::strlen(name) + 2, "\"other\"");
    EXPECT_FALSE(parse_header(renamed)) << name;
  }
  // Among the numbers, 4294967296 is 2^32, one more than 32 bits hold; a negative cost and a cost
  // given as a string are refused too, not converted.
  const char* broken[] = {"",
                          "[]",
                          "{",
                          "not json",
                          "{\"version\":1,\"m_cost\":4294967296,\"t_cost\":3,\"p_cost\":4,"
                          "\"salt\":\"\",\"nonce\":\"\",\"wrapped_key\":\"\"}",
                          "{\"version\":1,\"m_cost\":-1,\"t_cost\":3,\"p_cost\":4,"
                          "\"salt\":\"\",\"nonce\":\"\",\"wrapped_key\":\"\"}",
                          "{\"version\":1,\"m_cost\":\"65536\",\"t_cost\":3,\"p_cost\":4,"
                          "\"salt\":\"\",\"nonce\":\"\",\"wrapped_key\":\"\"}"};
  for (const char* text : broken) EXPECT_FALSE(parse_header(text)) << text;
}

TEST(Header, ParametersOutsideTheBoundsAreCorruptBeforeAnyWork) {
  struct Case {
    KdfParams params;
    bool acceptable;
  };
  // Memory may reach 1048576 KiB (1 GiB), passes and lanes run from 1 to 64, and memory must be at
  // least 8 KiB a lane: 512 with 64 lanes just passes, while 16 with 4 lanes fails because 32 is
  // needed.
  const Case cases[] = {
      {{65536, 3, 4}, true},    {{1048576, 1, 1}, true}, {{8, 1, 1}, true},       {{512, 64, 64}, true},
      {{1048577, 3, 4}, false}, {{65536, 0, 4}, false},  {{65536, 65, 4}, false}, {{65536, 3, 0}, false},
      {{65536, 3, 65}, false},  {{16, 3, 4}, false},     {{7, 1, 1}, false},
  };
  const std::array<std::uint8_t, 16> salt{};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.params.m_cost << "/" << c.params.t_cost << "/" << c.params.p_cost);
    EXPECT_EQ(kdf_params_acceptable(c.params), c.acceptable);
    // Derivation is only run for refused parameters: those must fail at once.
    if (!c.acceptable) {
      EXPECT_EQ(derive_kek("any key text", salt, c.params).error(), msg::corrupt);
    }
  }
}

// The costs are within bounds, so the salt is the only cause: Argon2 wants at least 8 bytes. This
// gives deriveFail, not corrupt.
TEST(Header, ShortSaltFailsTheDerivation) {
  const std::array<std::uint8_t, 4> salt{};
  EXPECT_EQ(derive_kek("any key text", salt, {64, 1, 1}).error(), msg::deriveFail);
}

TEST(Header, NewHeaderUnwrapsWithTheRightKeyOnly) {
  test::TempDir dir;
  SecretString key(std::string("correct key text"));
  auto created = create_header(key);
  ASSERT_TRUE(created) << created.error();
  EXPECT_TRUE(key.empty());
  // 24, 16 and 64 base64 characters are 16, 12 and 48 bytes; the 48 are the 32-byte master key and
  // its 16-byte tag.
  EXPECT_EQ(created->header.salt.size(), 24u);
  EXPECT_EQ(created->header.nonce.size(), 16u);
  EXPECT_EQ(created->header.wrapped_key.size(), 64u);
  ASSERT_TRUE(write_header(dir.path(), created->header));

  SecretString wrong(std::string("wrong key text"));
  EXPECT_EQ(read_header_and_unwrap(dir.path(), wrong).error(), msg::wrongKey);
  // The key text is wiped on the failing path as well.
  EXPECT_TRUE(wrong.empty());
  SecretString right(std::string("correct key text"));
  auto master = read_header_and_unwrap(dir.path(), right);
  ASSERT_TRUE(master) << master.error();
  EXPECT_EQ(std::memcmp(master->data(), created->master_key.data(), 32), 0);
  EXPECT_TRUE(right.empty());
}

TEST(Header, ReadFailuresInTheirOrder) {
  test::TempDir dir;
  SecretString key(std::string("some key text"));
  EXPECT_EQ(read_header_and_unwrap(dir.path(), key).error(), msg::noVault);
  EXPECT_TRUE(key.empty());

  Header h = sample_header();
  // Low costs keep the cases that reach the derivation quick.
  h.kdf = {64, 1, 1};
  // Each case also carries the sample's made-up wrapped key, so a fault noticed only after
  // unwrapping would show as wrongKey. The last case changes nothing and gets exactly that.
  const std::pair<std::function<void(Header&)>, std::string_view> cases[] = {
      {[](Header& x) { x.salt = "not base64"; }, msg::corrupt},
      {[](Header& x) { x.nonce = "AAECAwQFBgcICQ=="; }, msg::corrupt},  // 10 bytes
      {[](Header& x) { x.kdf.p_cost = 0; }, msg::corrupt},
      {[](Header& x) { x.salt = "AAECAw=="; }, msg::deriveFail},  // 4 bytes
      {[](Header&) {}, msg::wrongKey},                            // wrapped key altered
  };
  for (const auto& [change, expected] : cases) {
    Header changed = h;
    change(changed);
    ASSERT_TRUE(write_header(dir.path(), changed));
    SecretString k(std::string("some key text"));
    EXPECT_EQ(read_header_and_unwrap(dir.path(), k).error(), expected);
    EXPECT_TRUE(k.empty());
  }
  test::write_text(dir / "vault.json", "{ not json");
  SecretString k(std::string("some key text"));
  EXPECT_EQ(read_header_and_unwrap(dir.path(), k).error(), msg::corrupt);
}

// The accented key is 10 scalars in 17 bytes and the five emoji take 20 bytes, so counting bytes
// would overstate both. Spaces count like other characters.
TEST(KeyRule, CountsScalarValuesNotBytes) {
  struct Case {
    const char* key;
    std::size_t scalars;
  };
  const Case cases[] = {
      {"123456789", 9},
      {"ação-éíóúç", 10},
      {"          ", 10},
      {"\U0001F600\U0001F601\U0001F602\U0001F603\U0001F604", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(count_scalars(c.key), c.scalars) << c.key;
}

}  // namespace
}  // namespace mv::format
