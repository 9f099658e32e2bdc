/*
 * Checks AES-GCM encryption, the sealed records built on it and Argon2id key derivation, mostly
 * against published answers. The vectors are run first through the bare encrypt and decrypt calls,
 * so a failure there points at the cipher and not at the record layout. Records are then sealed
 * and opened under a key and a label, and damaged on purpose to see that opening refuses them.
 * Argon2id is tested twice, once directly through the library and once through derive_kek, which
 * separates a wrong library from wrongly passed parameters.
 */
#include "format/crypto.h"

#include <argon2.h>
#include <gtest/gtest.h>

#include <span>

#include "format/header.h"
#include "format/layer.h"
#include "support/hex.h"

namespace mv::format {
namespace {

using test::from_hex;
using test::to_hex;

// The hex must give at least 32 bytes, 64 digits: the fixed-size span is built from a bare pointer
// and count, so a shorter string would make it read past the vector.
Key32 key_from_hex(std::string_view hex) {
  const auto bytes = from_hex(hex);
  return Key32(std::span<const std::uint8_t, 32>(bytes.data(), 32));
}

// Test cases 13-16 of the GCM specification (McGrew and Viega), 256-bit keys.
struct GcmVector {
  const char* name;
  const char* key;
  const char* iv;
  const char* plaintext;
  const char* aad;
  const char* ciphertext;
  const char* tag;
};

// Shared by two vectors, and used by the record tests below as an ordinary key.
constexpr const char* kKey15 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
const GcmVector kGcmVectors[] = {
    {"case13", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "",
     "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"case15", kKey15, "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
     "57ba637b391aafd255",
     "",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0"
     "abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"case16", kKey15, "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
     "57ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0"
     "abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(Aead, MatchesTheGcmSpecificationVectors) {
  for (const auto& v : kGcmVectors) {
    SCOPED_TRACE(v.name);
    const Key32 key = key_from_hex(v.key);
    const auto iv = from_hex(v.iv);
    const auto plaintext = from_hex(v.plaintext);
    const auto aad = from_hex(v.aad);
    const auto sealed = aead_encrypt(key, std::span<const std::uint8_t, 12>(iv.data(), 12), aad, plaintext);
    ASSERT_TRUE(sealed);
    // The tag follows the ciphertext in one buffer. In case13, where the plaintext is empty, the
    // whole output is the 16-byte tag.
    EXPECT_EQ(to_hex(sealed->span()), std::string(v.ciphertext) + v.tag);
    const auto opened = aead_decrypt(key, std::span<const std::uint8_t, 12>(iv.data(), 12), aad, sealed->span());
    ASSERT_TRUE(opened);
    EXPECT_EQ(to_hex(opened->span()), v.plaintext);
  }
}

// 15 bytes is one less than a tag. The length has to be checked before the tag is split off, as 15
// - 16 in an unsigned size wraps to a huge number.
TEST(Aead, DecryptRefusesInputShorterThanTheTag) {
  const Key32 key;
  const std::array<std::uint8_t, 12> nonce{};
  const std::array<std::uint8_t, 15> short_input{};
  EXPECT_FALSE(aead_decrypt(key, nonce, {}, short_input));
}

// 28 is the 12-byte nonce plus the 16-byte tag, the fixed cost of a record, so a record of 27
// bytes can never be whole.
TEST(SealedRecord, EmptyPlaintextGivesExactly28BytesThatOpen) {
  const Key32 key = key_from_hex(kKey15);
  const auto record = seal_record(key, kIndexLabel, {});
  ASSERT_TRUE(record);
  EXPECT_EQ(record->size(), 28u);
  const auto opened = open_record(key, kIndexLabel, record->span());
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
  EXPECT_FALSE(open_record(key, kIndexLabel, record->span().first(27)));
}

// Sealing must not be deterministic: GCM loses its secrecy and its protection against forgery when
// a nonce is used twice under one key.
TEST(SealedRecord, SameTextTwiceGivesDifferentRecordsThatBothOpen) {
  const Key32 key = key_from_hex(kKey15);
  const auto text = as_bytes("{\"version\":2}");
  const auto a = seal_record(key, kIndexLabel, text);
  const auto b = seal_record(key, kIndexLabel, text);
  ASSERT_TRUE(a && b);
  EXPECT_NE(to_hex(a->span()), to_hex(b->span()));
  EXPECT_TRUE(open_record(key, kIndexLabel, a->span()));
  EXPECT_TRUE(open_record(key, kIndexLabel, b->span()));
}

TEST(SealedRecord, AnyFlippedBitOrOtherLabelOrKeyFails) {
  const Key32 key = key_from_hex(kKey15);
  const auto record = seal_record(key, kIndexLabel, as_bytes("secret index"));
  ASSERT_TRUE(record);
  // The label is bound into the record, so one sealed for one purpose cannot be opened as another
  // even under the right key.
  EXPECT_FALSE(open_record(key, kKeyLabel, record->span()));
  EXPECT_FALSE(open_record(Key32(), kIndexLabel, record->span()));
  for (std::size_t byte = 0; byte < record->size(); ++byte) {
    // The step of 7 tries just the lowest and highest bit of each byte. The 12-byte text gives a
    // record of 40 bytes, so 80 damaged copies are tried.
    for (int bit = 0; bit < 8; bit += 7) {
      // A fresh copy each time, so that exactly one bit differs from the good record.
      SecretBytes damaged(record->span());
      damaged.data()[byte] ^= static_cast<std::uint8_t>(1u << bit);
      EXPECT_FALSE(open_record(key, kIndexLabel, damaged.span())) << "byte " << byte << " bit " << bit;
    }
  }
}

// RFC 9106 section 5.3: proves the linked Argon2id implementation.
TEST(Argon2id, MatchesTheRfc9106Vector) {
  std::vector<std::uint8_t> password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04), out(32);
  // Zeroed first, which leaves the allocator callbacks null and the flags at their defaults. The
  // context form is used because the vector has a secret and associated data, which derive_kek
  // does not take.
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = 32;
  ctx.pwd = password.data();
  ctx.pwdlen = 32;
  ctx.salt = salt.data();
  ctx.saltlen = 16;
  ctx.secret = secret.data();
  ctx.secretlen = 8;
  ctx.ad = ad.data();
  ctx.adlen = 12;
  ctx.t_cost = 3;
  ctx.m_cost = 32;
  ctx.lanes = 4;
  ctx.threads = 4;
  ctx.version = ARGON2_VERSION_13;
  ASSERT_EQ(argon2_ctx(&ctx, Argon2_id), ARGON2_OK);
  EXPECT_EQ(to_hex(out), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

// Known answers of the reference command-line tool (`argon2 SALT -id -t T -m LOG2 -p P -l 32 -r`).
TEST(Argon2id, DeriveKekMatchesTheReferenceTool) {
  struct Case {
    const char* key;
    const char* salt;
    // In the order memory in KiB, passes, lanes. The tool's -m takes a power of two, so 64 here is
    // -m 6 and 256 is -m 8.
    KdfParams params;
    const char* kek;
  };
  const Case cases[] = {
      {"password", "somesalt", {64, 3, 4}, "4f8cae8cec8e47513736b59fd1ea1f4eaa5d3b04ea3f49c6508289b32ee6f815"},
      {"correct horse battery",
       "saltsaltsaltsalt",
       {256, 2, 2},
       "d4a7100e8f86f1a9cf23d18170446404566ee54d5b2b7d74bee086369aef103c"},
  };
  for (const auto& c : cases) {
    const auto kek = derive_kek(c.key, as_bytes(c.salt), c.params);
    ASSERT_TRUE(kek) << kek.error();
    EXPECT_EQ(to_hex(kek->span()), c.kek);
  }
}

}  // namespace
}  // namespace mv::format
