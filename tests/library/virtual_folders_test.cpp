/*
 * Checks the rules for virtual folders: how a requested name is trimmed and measured, when it
 * clashes with a sibling, and what creating, renaming and deleting do to the index. The two name
 * tests feed literal values to the checks and need no vault. The other three each seed their own
 * LibraryVault, which leaves on_disk() empty, and pass vault.open() to the operation under test.
 * Refusals come before the first successful change, because an empty on_disk() proves that nothing
 * was saved only until something has been. After the successes, on_disk() must equal snapshot().
 */
#include "library/virtual_folders.h"

#include <gtest/gtest.h>

#include "base/messages.h"
#include "format/ids.h"
#include "library/layer.h"
#include "library/library_fixture.h"

namespace mv::library {
namespace {

// Counts pieces, not bytes: repeat("é", 40) is 40 scalar values in 80 bytes. A count of zero gives
// an empty string.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(FolderName, IsTrimmedAndHoldsOneTo120ScalarValues) {
  struct Case {
    const char* name;
    std::string requested;
    std::optional<std::string> stored;  // nothing: refused
    // Compared only when the name is refused, so accepted rows leave it empty.
    std::string_view message = {};
  };
  const std::string clef = "\U0001D11E";  // 4 bytes, one scalar value
  // 40 characters each of 2, 3 and 4 bytes: 120 scalar values, but 360 bytes and 160 UTF-16 units.
  // A limit counted in either of those units would refuse this name.
  const std::string mixed = repeat("é", 40) + repeat("日", 40) + repeat("😀", 40);
  const Case cases[] = {
      {"spaces around", "  Fotos  ", "Fotos"},
      {"every kind of white space",
       "\t\n\v\f\r \u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000Fotos"
       "\u3000\u205F\u202F\u2029\u2028\u2007\u1680\u00A0\u0085 \r\f\v\n\t",
       "Fotos"},
      {"inner white space kept", " a\u3000 b\t", "a\u3000 b"},
      {"anything but white space kept", "a/b:c.\\*?", "a/b:c.\\*?"},
      {"empty", "", std::nullopt, msg::nameEmpty},
      {"spaces only", "   ", std::nullopt, msg::nameEmpty},
      {"tabs only", "\t\t", std::nullopt, msg::nameEmpty},
      {"ideographic spaces only", "\u3000\u3000", std::nullopt, msg::nameEmpty},
      {"120 outside the BMP", repeat(clef, 120), repeat(clef, 120)},
      {"121 outside the BMP", repeat(clef, 121), std::nullopt, msg::nameLong},
      {"120 of three widths", mixed, mixed},
      {"121 of three widths", mixed + "a", std::nullopt, msg::nameLong},
      {"120 plus white space", " \u3000" + repeat("a", 120) + "\t ", repeat("a", 120)},
      {"121 ASCII", repeat("a", 121), std::nullopt, msg::nameLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = validate_folder_name(c.requested);
    if (c.stored) {
      // A failed assertion ends the test here, since a refusal holds no value for the next line to
      // read.
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, *c.stored);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.message);
    }
  }
}

// The rows fit a comparison of both names after full Unicode lowercasing. "ΣΑΣ" becomes "σας" with
// a final sigma, so "σας" is taken and "σασ" is free. "İ" becomes "i" followed by U+0307, so only
// the spelling with that mark meets "İstanbul". "ß" stays as it is and does not meet "ss".
TEST(FolderName, IsTakenBySiblingsIgnoringCaseOnly) {
  const std::vector<Folder> folders = {
      {"a", "Fotos", std::nullopt, 0},  {"b", "ΣΑΣ", std::nullopt, 0}, {"c", "İstanbul", std::nullopt, 0},
      {"d", "Straße", std::nullopt, 0}, {"e", "Docs", "a", 0},         {"f", "ISPARTA", std::nullopt, 0},
  };
  struct Case {
    const char* candidate;
    std::optional<std::string> parent;
    // The id of a folder to leave out of the comparison, as a rename needs for the folder being
    // renamed.
    std::optional<std::string_view> skip;
    bool taken;
  };
  const Case cases[] = {
      {"Fotos", std::nullopt, std::nullopt, true},
      {"fotos", std::nullopt, std::nullopt, true},
      {"FOTOS", std::nullopt, std::nullopt, true},
      {"fotos", "a", std::nullopt, false},         // another parent
      {"fotos", "A", std::nullopt, false},         // parents compare byte for byte
      {"fotos", std::nullopt, "a", false},         // the folder itself is skipped
      {"fotos", std::nullopt, "A", true},          // ids compare byte for byte
      {"σας", std::nullopt, std::nullopt, true},   // final sigma mapped on both sides
      {"σασ", std::nullopt, std::nullopt, false},  // equal only under case folding
      {"i\u0307stanbul", std::nullopt, std::nullopt, true},
      {"istanbul", std::nullopt, std::nullopt, false},  // equal only under Turkish rules
      {"ısparta", std::nullopt, std::nullopt, false},   // equal only under Turkish rules
      {"STRASSE", std::nullopt, std::nullopt, false},   // equal only under case folding
      {"straße", std::nullopt, std::nullopt, true},
      {"docs", "a", std::nullopt, true},
      {"docs", std::nullopt, std::nullopt, false},
      {"Foto", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Several rows share the candidate "fotos", so the parent and the skipped id are needed to
    // tell them apart in a failure.
    SCOPED_TRACE(std::string(c.candidate) + " under " + c.parent.value_or("top") + " skipping " +
                 std::string(c.skip.value_or("none")));
    EXPECT_EQ(name_taken(folders, c.candidate, c.parent, c.skip), c.taken);
  }
}

TEST(CreateFolder, ChecksInOrderThenAppendsAndSaves) {
  test::LibraryVault vault;
  vault.add_folder("p", "Pai");
  vault.add_folder("x", "Fotos", "p");

  EXPECT_EQ(create_folder(vault.open(), " ", "gone").error(), msg::nameEmpty);  // the name comes first
  EXPECT_EQ(create_folder(vault.open(), "fotos", "gone").error(), msg::targetGone);
  // Trimming and case are both in play: " FOTOS " has to meet the "Fotos" already inside "p".
  EXPECT_EQ(create_folder(vault.open(), " FOTOS ", "p").error(), msg::folderExists);
  EXPECT_EQ(vault.on_disk(), "");  // nothing saved by a refusal

  // Reading the clock before and after the call gives a closed range, so the check holds even if
  // the second changes in between.
  const auto before = now_secs();
  const auto made = create_folder(vault.open(), "  fotos ", std::nullopt);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->name, "fotos");
  EXPECT_EQ(made->parent, std::nullopt);
  EXPECT_GE(made->created, before);
  EXPECT_LE(made->created, now_secs());
  // This has to pass before single characters of the id are read by position below.
  ASSERT_TRUE(is_well_formed_id(made->id)) << made->id;
  // In a version 4 UUID written without hyphens, position 12 holds the version digit and position
  // 16 the variant, which is one of 8, 9, a or b.
  EXPECT_EQ(made->id[12], '4');
  EXPECT_NE(std::string_view("89ab").find(made->id[16]), std::string_view::npos);
  // Two seeded folders plus the new one, which must come last.
  ASSERT_EQ(vault.index().folders.size(), 3u);
  EXPECT_EQ(vault.index().folders.back().id, made->id);
  EXPECT_EQ(vault.on_disk(), vault.snapshot());

  const auto nested = create_folder(vault.open(), "Fotos", made->id);  // same name, other parent
  ASSERT_TRUE(nested) << nested.error();
  EXPECT_EQ(nested->parent, made->id);
  EXPECT_NE(nested->id, made->id);
}

TEST(RenameFolder, SkipsItselfAndKeepsItsPlace) {
  test::LibraryVault vault;
  vault.add_folder("a", "Fotos");
  vault.add_folder("b", "Docs");
  vault.add_folder("c", "Música", "b");

  EXPECT_EQ(rename_folder(vault.open(), "a", "\t").error(), msg::nameEmpty);
  EXPECT_EQ(rename_folder(vault.open(), "zz", "x").error(), msg::folderNotFound);
  EXPECT_EQ(rename_folder(vault.open(), "a", "docs").error(), msg::folderExists);
  EXPECT_EQ(vault.on_disk(), "");

  // The new name differs from the old one only in case, so it would clash with itself if the
  // folder were not skipped.
  ASSERT_TRUE(rename_folder(vault.open(), "a", " FOTOS "));
  ASSERT_TRUE(rename_folder(vault.open(), "b", "música"));  // the other Música is not a sibling
  EXPECT_EQ(vault.index().folders[0].name, "FOTOS");
  // A rename changes the name alone: the position in the list and the seeded creation time stay.
  EXPECT_EQ(vault.index().folders[0].created, 7u);
  EXPECT_EQ(vault.index().folders[1].name, "música");
  // Children point to their parent by id, so renaming "b" leaves the link from "c" intact.
  EXPECT_EQ(vault.index().folders[2].parent, "b");
  EXPECT_EQ(vault.on_disk(), vault.snapshot());
}

TEST(DeleteFolder, RefusesWhileAnythingIsInsideAndKeepsTheOthersInOrder) {
  test::LibraryVault vault;
  vault.add_folder("a", "A");
  vault.add_folder("b", "B");
  vault.add_folder("sub", "Sub", "b");
  vault.add_folder("c", "C");
  vault.add_file("f0000000000000000000000000000000", "a");

  EXPECT_EQ(delete_folder(vault.open(), "zz").error(), msg::folderNotFound);
  // "a" holds only a file and "b" only a subfolder, so these two lines show that either kind of
  // content blocks a delete.
  EXPECT_EQ(delete_folder(vault.open(), "a").error(), msg::folderNotEmpty);
  EXPECT_EQ(delete_folder(vault.open(), "b").error(), msg::folderNotEmpty);
  EXPECT_EQ(vault.on_disk(), "");

  // Moves the file and then "sub" to the top level by editing the index directly. "sub" is at
  // position 2 because it was seeded third. Both parents are now empty and can go.
  vault.index().entries[0].folder.reset();
  vault.index().folders[2].parent.reset();
  ASSERT_TRUE(delete_folder(vault.open(), "a"));
  ASSERT_TRUE(delete_folder(vault.open(), "b"));
  ASSERT_EQ(vault.index().folders.size(), 2u);
  // "sub" stood before "c" at the start and must still do so after both deletes.
  EXPECT_EQ(vault.index().folders[0].id, "sub");
  EXPECT_EQ(vault.index().folders[1].id, "c");
  EXPECT_EQ(vault.on_disk(), vault.snapshot());
}

}  // namespace
}  // namespace mv::library
