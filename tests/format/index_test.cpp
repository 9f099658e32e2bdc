/*
 * Covers the vault index from its JSON text to the sealed file on disk. The first tests pin the
 * exact text written and the rules for reading it, including older layouts and repeated members.
 * The file tests share a fixture with a temporary folder and an unlocked vault: save_index seals
 * the text under the master key and puts it in place, and load_index reads, opens and parses it,
 * answering io when the file cannot be read and indexCorrupt when its contents are wrong. The last
 * tests cover decoding a file's key and the wiping of secret text.
 */
#include "format/index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "base/messages.h"
#include "format/crypto.h"
#include "library/layer.h"
#include "library/vault_state.h"
#include "platform/durable_files.h"
#include "support/temp_dir.h"

namespace mv::library {
namespace {

// 44 base64 characters, the text form of a 32-byte key. The expected JSON below splices in the
// same constant.
constexpr const char* kKeyText = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

// Picked to reach the awkward parts of the serialiser: quotes, a backslash, a newline, a control
// character, text outside ASCII, a nested folder, and an entry with and without a folder.
Index sample_index() {
  Index index;
  index.folders.push_back({"f1", "Fotos \"de\" férias", std::nullopt, 100});
  index.folders.push_back({"f2", "Sub\\pasta", "f1", 0});
  Entry a;
  a.id = "e0000000000000000000000000000001";
  // The \x01 escape ends at the dot because a dot is no hex digit; a letter from a to f there
  // would be taken into it.
  a.name = SecretString(std::string_view("a/b\n\x01.txt"));
  // The largest 64-bit value, 2^64 - 1. A reader or writer that went through a double would round
  // it to 2^64.
  a.size = 18446744073709551615ull;
  a.key = SecretString(std::string_view(kKeyText));
  a.added = 5;
  a.modified = 0;
  // Moved, so that no second copy of the name and key is left in the local entry.
  index.entries.push_back(std::move(a));
  // Size and both times are left unset here, and the expected text shows them written as 0.
  Entry b;
  b.id = "e0000000000000000000000000000002";
  b.name = SecretString(std::string_view("日本.png"));
  b.key = SecretString(std::string_view(kKeyText));
  b.folder = "f2";
  index.entries.push_back(std::move(b));
  return index;
}

TEST(Index, SerialisesCompactlyInMemberOrder) {
  EXPECT_EQ(serialize_index(sample_index()).view(),
            "{\"version\":2,\"folders\":[{\"id\":\"f1\",\"name\":\"Fotos \\\"de\\\" férias\",\"parent\":null,"
            "\"created\":100},{\"id\":\"f2\",\"name\":\"Sub\\\\pasta\",\"parent\":\"f1\",\"created\":0}],"
            "\"entries\":[{\"id\":\"e0000000000000000000000000000001\",\"name\":\"a/"
            "b\\n\\u0001.txt\",\"size\":18446744073709551615,"
            "\"key\":\"" +
                std::string(kKeyText) +
                "\",\"added\":5,\"modified\":0,\"folder\":null},{\"id\":\"e0000000000000000000000000000002\",\"name\":"
                "\"日本.png\",\"size\":0,"
                "\"key\":\"" +
                kKeyText + "\",\"added\":0,\"modified\":0,\"folder\":\"f2\"}]}");
}

TEST(Index, ParsingRoundTripsAndFollowsTheReadingRules) {
  const auto round = parse_index(serialize_index(sample_index()).view());
  ASSERT_TRUE(round);
  // Compared through the text, which the test above has already pinned byte for byte.
  EXPECT_EQ(serialize_index(*round).view(), serialize_index(sample_index()).view());

  struct Case {
    const char* name;
    std::string json;
    bool valid;
    std::string rewritten;  // serialisation of what was read, when valid
  };
  const std::string key = kKeyText;
  // Without modified and folder, as the earlier layout may have it. Reading fills them with 0 and
  // null, which gives entry_full below.
  const std::string entry_min =
      R"({"id":"e000000000000000000000000000000e","name":"n","size":1,"key":")" + key + R"(","added":2})";
  const std::string entry_full = R"({"id":"e000000000000000000000000000000e","name":"n","size":1,"key":")" + key +
                                 R"(","added":2,"modified":0,"folder":null})";
  // A bare array is the earlier layout and is rewritten as a version 2 object, while an object
  // keeps the version it states. The negative size is made by editing the first "1" in entry_min,
  // which is the size only because the id holds no 1; changing that id would break the case.
  // Whitespace after the JSON is accepted, as the unknown-keys case shows, but other text is not.
  // Where entries appear twice, the broken first list is ignored. The id with a NUL has the right
  // length of 32, so only its last character can be the reason for refusal.
  const Case cases[] = {
      {"earlier layout", "[" + entry_min + "]", true, R"({"version":2,"folders":[],"entries":[)" + entry_full + "]}"},
      {"empty earlier layout", "[]", true, R"({"version":2,"folders":[],"entries":[]})"},
      {"version 1 kept", R"({"version":1,"folders":[],"entries":[]})", true,
       R"({"version":1,"folders":[],"entries":[]})"},
      {"folder without created or parent", R"({"version":2,"folders":[{"id":"d","name":"x"}],"entries":[]})", true,
       R"({"version":2,"folders":[{"id":"d","name":"x","parent":null,"created":0}],"entries":[]})"},
      {"unknown keys dropped",
       R"({"version":2,"x":1,"folders":[{"id":"d","name":"x","y":[1]}],"entries":[)" +
           entry_min.substr(0, entry_min.size() - 1) + R"(,"z":{}}]} )",
       true,
       R"({"version":2,"folders":[{"id":"d","name":"x","parent":null,"created":0}],"entries":[)" + entry_full + "]}"},
      {"entry without key", R"([{"id":"e000000000000000000000000000000e","name":"n","size":1,"added":2}])", false, ""},
      {"entry without size", R"([{"id":"e000000000000000000000000000000e","name":"n","key":"k","added":2}])", false,
       ""},
      {"folder without name", R"({"version":2,"folders":[{"id":"d"}],"entries":[]})", false, ""},
      {"missing entries", R"({"version":2,"folders":[]})", false, ""},
      {"missing version", R"({"folders":[],"entries":[]})", false, ""},
      {"version beyond 32 bits", R"({"version":4294967296,"folders":[],"entries":[]})", false, ""},
      {"negative size",
       "[" + entry_min.substr(0, entry_min.find("1")) + "-1" + entry_min.substr(entry_min.find("1") + 1) + "]", false,
       ""},
      {"parent of the wrong type", R"({"version":2,"folders":[{"id":"d","name":"x","parent":5}],"entries":[]})", false,
       ""},
      {"trailing garbage", R"({"version":2,"folders":[],"entries":[]} x)", false, ""},
      {"not json", "garbage", false, ""},
      {"array of non-entries", "[1,2]", false, ""},
      // An entry's id names its blob file: it must never become another path.
      {"id that climbs out of the folder", R"([{"id":"../../index","name":"n","size":1,"key":"k","added":2}])", false,
       ""},
      {"id in upper case", R"([{"id":"E000000000000000000000000000000E","name":"n","size":1,"key":"k","added":2}])",
       false, ""},
      {"id too short", R"([{"id":"e00","name":"n","size":1,"key":"k","added":2}])", false, ""},
      // A member given twice counts as its last, as it always has.
      {"a member given twice, the last fitting",
       "[" + entry_min.substr(0, entry_min.size() - 1) + R"(,"size":"x","size":1})" + "]", true,
       R"({"version":2,"folders":[],"entries":[)" + entry_full + "]}"},
      {"a member given twice, the last not fitting",
       "[" + entry_min.substr(0, entry_min.size() - 1) + R"(,"size":1,"size":"x"})" + "]", false, ""},
      {"entries given twice", R"({"version":2,"folders":[],"entries":[1],"entries":[]})", true,
       R"({"version":2,"folders":[],"entries":[]})"},
      {"folders given twice, the last broken", R"({"version":2,"folders":[],"entries":[],"folders":[{"id":"d"}]})",
       false, ""},
      {"folders as an object", R"({"version":2,"folders":{},"entries":[]})", false, ""},
      {"entries as a string", R"({"version":2,"folders":[],"entries":"[]"})", false, ""},
      {"version as a fraction", R"({"version":2.0,"folders":[],"entries":[]})", false, ""},
      {"version as an array", R"({"version":[2],"folders":[],"entries":[]})", false, ""},
      {"a name that is an object",
       R"([{"id":"e000000000000000000000000000000e","name":{},"size":1,"key":"k","added":2}])", false, ""},
      {"a folder list holding a list", R"({"version":2,"folders":[[]],"entries":[]})", false, ""},
      {"a bare number", "5", false, ""},
      {"nothing", "", false, ""},
      {"id with a NUL",
       "[{\"id\":\"e000000000000000000000000000000\\u0000\",\"name\":\"n\",\"size\":1,\"key\":\"k\",\"added\":2}]",
       false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto index = parse_index(c.json);
    // Fatal on a mismatch, so the cases after the first wrong one are not run.
    ASSERT_EQ(index.has_value(), c.valid);
    if (index) {
      EXPECT_EQ(serialize_index(*index).view(), c.rewritten);
    }
  }
}

class IndexFile : public testing::Test {
 protected:
  // Members are built before this body runs, so the vault can be filled here although it is
  // declared below. Saving and loading must use this same master key.
  IndexFile() {
    vault.emplace();
    vault->master_key.data()[0] = 42;
    vault->index = sample_index();
  }
  // Must stay the name save_index writes and load_index reads, because several tests put their own
  // contents there.
  std::filesystem::path file() const { return dir.path() / "index.vq"; }
  test::TempDir dir;
  std::optional<UnlockedVault> vault;
};

TEST_F(IndexFile, SaveThenLoadGivesTheSameIndex) {
  ASSERT_TRUE(save_index(*vault, dir.path()));
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask drops the file-type bits. Only the owner may read or write the index.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto loaded = load_index(dir.path(), vault->master_key);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(serialize_index(*loaded).view(), serialize_index(vault->index).view());
  // The transient name must be gone once the save has succeeded.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "index.tmp"));
}

// Saving an unchanged index still seals it anew, so equal bytes would mean that a nonce was used
// again.
TEST_F(IndexFile, SavingTwiceWritesDifferentBytes) {
  ASSERT_TRUE(save_index(*vault, dir.path()));
  const std::string first = test::read_text(file());
  ASSERT_TRUE(save_index(*vault, dir.path()));
  EXPECT_NE(test::read_text(file()), first);
}

TEST_F(IndexFile, LoadFailuresAndTheAbsentFile) {
  // No file at all reads as an empty version 2 index, not as an error.
  auto empty = load_index(dir.path(), vault->master_key);
  ASSERT_TRUE(empty);
  EXPECT_EQ(serialize_index(*empty).view(), R"({"version":2,"folders":[],"entries":[]})");

  // One byte short of the 28 that an empty record takes.
  test::write_text(file(), std::string(27, 'x'));
  EXPECT_EQ(load_index(dir.path(), vault->master_key).error(), msg::indexCorrupt);

  // Sealed with the key label instead of the index label.
  auto wrong_label = seal_record(vault->master_key, kKeyLabel, as_bytes("[]"));
  test::write_text(file(), wrong_label->view());
  EXPECT_EQ(load_index(dir.path(), vault->master_key).error(), msg::indexCorrupt);

  // This record opens correctly and fails only at the parsing step, yet gives the same message as
  // one that does not open.
  auto not_json = seal_record(vault->master_key, kIndexLabel, as_bytes("{nope"));
  test::write_text(file(), not_json->view());
  EXPECT_EQ(load_index(dir.path(), vault->master_key).error(), msg::indexCorrupt);

  std::filesystem::remove(file());
  std::filesystem::create_directory(file());  // present but unreadable as a file
  // Answered with io rather than indexCorrupt, since no contents were read that could be judged.
  EXPECT_EQ(load_index(dir.path(), vault->master_key).error(), msg::io);
}

// Only a missing index is an empty vault. Anything else standing under the
// name fails the unlock instead of being read as "nothing yet" (and then
// overwritten by the next save), and never blocks or exhausts memory.
TEST_F(IndexFile, WhatStandsUnderTheNameButCannotBeReadIsAFailure) {
  struct Case {
    const char* name;
    // Returns void because the ASSERT macros need it. A failed one leaves only the lambda, so the
    // test is marked as failed but the loop goes on.
    std::function<void()> arrange;
  };
  // A looping link fails to open with an error other than "not found", so taking a failed open for
  // a missing file would be wrong. A plain blocking open of a FIFO for reading would wait until a
  // writer came.
  const Case cases[] = {
      {"a link that loops", [&] { std::filesystem::create_symlink(file(), file()); }},
      {"a link to a good index",
       [&] {
         // The target is a genuine index that would open under this key, so the refusal has to
         // come from the link and not from the contents.
         ASSERT_TRUE(save_index(*vault, dir.path()));
         std::filesystem::rename(file(), dir.path() / "elsewhere.vq");
         std::filesystem::create_symlink(dir.path() / "elsewhere.vq", file());
       }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }},
      {"a sparse 8 TiB file",
       [&] {
         // truncate needs an existing file, so one is written first. Stretching it to 8 * 2^40
         // bytes takes almost no disk space, but a reader that made room for the stated size would
         // ask for 8 TiB.
         test::write_text(file(), "x");
         ASSERT_EQ(::truncate(file().c_str(), off_t{8} << 40), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left, which may be a link, a FIFO or a file, so each case starts
    // from an empty folder.
    std::filesystem::remove_all(dir.path());
    std::filesystem::create_directories(dir.path());
    c.arrange();
    auto loaded = load_index(dir.path(), vault->master_key);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), msg::io);
  }
}

TEST_F(IndexFile, AFailedSaveLeavesThePreviousFileIntact) {
  ASSERT_TRUE(save_index(*vault, dir.path()));
  const std::string before = test::read_text(file());
  // A folder where the transient file must be created: root cannot write through it either.
  std::filesystem::create_directory(dir.path() / "index.tmp");
  // Makes the vault in memory differ from the one on disk, as it would after a real change.
  vault->index.folders.clear();
  EXPECT_EQ(save_index(*vault, dir.path()).error(), msg::io);
  // Because each save gives different bytes, equality here shows that the old file was not
  // rewritten at all.
  EXPECT_EQ(test::read_text(file()), before);
}

TEST(FileKey, DecodesOnlyCanonical32ByteKeys) {
  EXPECT_TRUE(decode_file_key(SecretString(std::string_view(kKeyText))));
  // Text that is not base64 gives corrupt, while "AAAA" decodes, but to 3 bytes instead of 32, and
  // gives indexCorrupt.
  EXPECT_EQ(decode_file_key(SecretString(std::string_view("not base64!"))).error(), msg::corrupt);
  EXPECT_EQ(decode_file_key(SecretString(std::string_view("AAAA"))).error(), msg::indexCorrupt);
}

TEST(SecretString, ClearingAndMovingWipeTheBuffer) {
  // clear() keeps the buffer, so its bytes can be read afterwards.
  for (const std::size_t length : {std::size_t{7}, std::size_t{40}}) {  // short-string buffer and heap
    SecretString text(std::string(length, 'k'));
    // Taken before clearing, as the pointer is what lets the old bytes be looked at afterwards.
    const char* data = text.data();
    text.clear();
    EXPECT_EQ(std::string(data, length), std::string(length, '\0'));

    SecretString source(std::string(length, 's'));
    const char* source_data = source.data();
    SecretString target(std::move(source));
    EXPECT_EQ(target.view(), std::string(length, 's'));
    // A heap buffer may simply pass to the target, and then there is no leftover copy to check.
    // Short text sits inside the string object itself, so moving has to copy it and the source
    // must be zeroed.
    if (source_data != target.data()) {
      EXPECT_EQ(std::string(source_data, length), std::string(length, '\0'));
    }
  }
}

}  // namespace
}  // namespace mv::library
