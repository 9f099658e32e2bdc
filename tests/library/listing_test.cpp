/*
 * Checks the JSON text of a listing, which is made in two steps: copy_listing takes what is needed
 * from an index, and write_listing turns that copy into text. The tests build small indexes by
 * hand and compare whole strings, so field order and escaping are fixed too. The last one changes
 * the index between the steps.
 */
#include "library/listing.h"

#include <gtest/gtest.h>

#include "library/layer.h"
#include "library/library_fixture.h"

namespace mv::library {
namespace {

TEST(Listing, IsEmptyForANewVault) { EXPECT_EQ(write_listing(copy_listing(Index{})), R"({"folders":[],"files":[]})"); }

TEST(Listing, FoldersInIndexOrderFilesNewestFirstNeverAKey) {
  Index index;
  // This is 2^64 - 1. A writer going through a double would round it and print other digits.
  index.folders.push_back({"z1", "Zeta \"q\" \\ /", std::nullopt, 18446744073709551615ull});
  index.folders.push_back({"a2", "Álbum\n日本 😀", "z1", 0});
  // All three entries have the same added time, so the expected order e3, e2, e1 comes from
  // reversing their positions, not from sorting by time.
  index.entries.push_back(test::make_entry("e1", "first\t.txt"));
  index.entries.push_back(test::make_entry("e2", "segundo.png", "a2"));
  index.entries.back().size = 18446744073709551615ull;
  index.entries.back().modified = 1700000000;
  index.entries.push_back(test::make_entry("e3", "\x01\x1f.bin"));

  const std::string text = write_listing(copy_listing(index));
  EXPECT_EQ(text, R"({"folders":[{"id":"z1","name":"Zeta \"q\" \\ /","parent":null,"created":18446744073709551615},)"
                  R"({"id":"a2","name":"Álbum\n日本 😀","parent":"z1","created":0}],"files":[)"
                  R"({"id":"e3","name":"\u0001\u001f.bin","size":10,"added":1,"modified":0,"folder":null},)"
                  R"({"id":"e2","name":"segundo.png","size":18446744073709551615,"added":1,"modified":1700000000,)"
                  R"("folder":"a2"},)"
                  R"({"id":"e1","name":"first\t.txt","size":10,"added":1,"modified":0,"folder":null}]})");
  EXPECT_EQ(text.find("AAAA"), std::string::npos);
  EXPECT_EQ(text.find("\"key\""), std::string::npos);
}

TEST(Listing, TheCopyStaysAsItWasWhenTheIndexChangesAfterwards) {
  Index index;
  index.folders.push_back({"f", "Antes", std::nullopt, 1});
  index.entries.push_back(test::make_entry("e1", "a.txt"));
  const Listing listing = copy_listing(index);
  const std::string expected = write_listing(listing);
  index.folders[0].name = "Depois";
  index.entries[0].folder = "f";
  index.entries.push_back(test::make_entry("e2", "b.txt"));
  EXPECT_EQ(write_listing(listing), expected);
}

}  // namespace
}  // namespace mv::library
