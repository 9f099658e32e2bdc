// The recovery code as drawn and as read back, and the file that wraps the
// master key under it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "base/messages.h"
#include "format/layer.h"
#include "format/recovery_code.h"
#include "format/recovery_file.h"

namespace mv::format {
namespace {

// Draws recovery codes, reads typed ones back to bare symbols, and wraps a master key under those
// symbols in a small JSON file. A drawn code passes through normalize_recovery_code first, and its
// bare symbols, not the dashed text, are what wrap_for_recovery and unwrap_recovery receive. The
// wrapped file is serialized, parsed and only then opened, so the round trip covers the text form
// as well as the key. The parser is also tried alone on malformed texts.
TEST(RecoveryCode, IsGroupsOfUnambiguousSymbolsAndNeverRepeats) {
  std::set<std::string> seen;
  std::set<char> used;
  for (int i = 0; i < 200; ++i) {
    const auto code = new_recovery_code();
    ASSERT_TRUE(code);
    const std::string text = code->str();
    ASSERT_EQ(text.size(), kRecoverySymbols + kRecoveryGroups - 1) << text;
    for (std::size_t at = 0; at < text.size(); ++at) {
      // Seven groups of four and six dashes make 34 characters, so the dashes stand where at % 5
      // is 4: indexes 4, 9, 14, 19, 24 and 29.
      if (at % (kRecoveryGroupSize + 1) == kRecoveryGroupSize) {
        EXPECT_EQ(text[at], '-') << text;
        continue;
      }
      // The look-alikes are spelled out because the alphabet check below would still pass if one
      // of them were added to the alphabet itself.
      EXPECT_EQ(std::string("0O1IL").find(text[at]), std::string::npos) << text;
      EXPECT_NE(kRecoveryAlphabet.find(text[at]), std::string_view::npos) << text;
      used.insert(text[at]);
    }
    EXPECT_TRUE(seen.insert(text).second) << "drawn twice: " << text;
  }
  // 200 codes of 28 symbols use every symbol of the 31: a draw that never
  // reaches some (a modulo mistake, a short alphabet) shows here.
  EXPECT_EQ(used.size(), kRecoveryAlphabet.size());
}

// Separators are dropped wherever they stand, a tab included, and lower case is raised; exactly 28
// alphabet symbols must remain. An underscore, a NUL or a non-ASCII byte is refused, not skipped,
// and "----" fails because nothing remains.
TEST(RecoveryCode, ReadBackIgnoresSpacesDashesAndCaseOnly) {
  const std::string canonical = "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-3456";
  const std::string symbols = "ABCDEFGHJKMNPQRSTUVWXYZ23456";
  const struct {
    std::string typed;
    bool accepted;
  } cases[] = {
      {canonical, true},
      {symbols, true},
      {"abcd efgh jkmn pqrs tuvw xyz2 3456", true},
      {"  aBcD-eFgH - jKmN\tPqRs-TuVw-XyZ2-3456 ", true},
      {"ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-345", false},    // a symbol short
      {"ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-34567", false},  // a symbol too many
      {"ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-345O", false},   // O is not in the alphabet
      {"ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-3450", false},
      {"ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-345l", false},
      {"ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-345i", false},
      {"ABCD_EFGH-JKMN-PQRS-TUVW-XYZ2-3456", false},
      {std::string("ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-345") + '\0' + "6", false},
      {"ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2-345\xC3\xA9", false},
      {"", false},
      {"----", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto normalized = normalize_recovery_code(c.typed);
    // This has to be an ASSERT: the dereference below needs a value whenever the case is an
    // accepted one.
    ASSERT_EQ(normalized.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(normalized->str(), symbols);
    }
  }
}

TEST(RecoveryFile, WrapsUnderTheCodeAloneAndKeepsItsLayout) {
  Key32 master;
  // The bytes run 1, 8, 15 up to 218, all different, so a swapped or dropped byte shows in the
  // memcmp below.
  for (std::size_t i = 0; i < Key32::size; ++i) master.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const auto code = new_recovery_code();
  ASSERT_TRUE(code);
  const auto symbols = normalize_recovery_code(code->view());
  ASSERT_TRUE(symbols);
  const auto file = wrap_for_recovery(master, *symbols, 1766000000);
  ASSERT_TRUE(file) << file.error().text();
  // The costs travel in the file, and a new file carries the defaults of KdfParams.
  EXPECT_EQ(file->kdf.m_cost, KdfParams{}.m_cost);
  EXPECT_EQ(file->kdf.t_cost, KdfParams{}.t_cost);
  EXPECT_EQ(file->kdf.p_cost, KdfParams{}.p_cost);

  const std::string text = serialize_recovery_file(*file);
  const auto parsed = parse_recovery_file(text);
  ASSERT_TRUE(parsed);
  // Equal text after a second serialization shows that parsing lost or altered no field that is
  // written out.
  EXPECT_EQ(serialize_recovery_file(*parsed), text);
  EXPECT_EQ(parsed->created, 1766000000u);

  const auto opened = unwrap_recovery(*parsed, *symbols);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(std::memcmp(opened->data(), master.data(), Key32::size), 0);

  // One symbol changed: its own message, not the key's.
  std::string other = symbols->str();
  // Picks A, or B where A already stands, so the code always differs yet stays within the alphabet
  // and keeps its length.
  other[5] = other[5] == 'A' ? 'B' : 'A';
  const auto refused = unwrap_recovery(*parsed, SecretString(std::move(other)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), msg::wrongCode);
}

TEST(RecoveryFile, RefusesWhatIsNotOneOfOurs) {
  const std::string good =
      R"({"version": 1, "created": 5, "m_cost": 8, "t_cost": 1, "p_cost": 1, "salt": "a", "nonce": "b", "wrapped_key": "c"})";
  // The accepted text comes first, so that each object refused below, which departs from it in one
  // field, fails for that field. It also shows that parsing does not judge the length of salt,
  // nonce or wrapped key.
  EXPECT_TRUE(parse_recovery_file(good));
  for (
      const std::string& bad : {
          // An m_cost of 4294967296 is one more than 32 bits hold, so it must be refused and not
          // wrap to 0.
          std::string(""),
          std::string("[]"),
          std::string(
              R"({"version": 2, "created": 5, "m_cost": 8, "t_cost": 1, "p_cost": 1, "salt": "a", "nonce": "b", "wrapped_key": "c"})"),
          std::string(
              R"({"version": 1, "m_cost": 8, "t_cost": 1, "p_cost": 1, "salt": "a", "nonce": "b", "wrapped_key": "c"})"),
          std::string(
              R"({"version": 1, "created": -5, "m_cost": 8, "t_cost": 1, "p_cost": 1, "salt": "a", "nonce": "b", "wrapped_key": "c"})"),
          std::string(
              R"({"version": 1, "created": 5, "m_cost": 4294967296, "t_cost": 1, "p_cost": 1, "salt": "a", "nonce": "b", "wrapped_key": "c"})"),
          std::string(
              R"({"version": 1, "created": 5, "m_cost": 8, "t_cost": 1, "p_cost": 1, "salt": 1, "nonce": "b", "wrapped_key": "c"})"),
      }) {
    EXPECT_FALSE(parse_recovery_file(bad)) << bad;
  }
}

}  // namespace
}  // namespace mv::format
