#include "library/move.h"

#include <gtest/gtest.h>

#include "base/messages.h"
#include "library/layer.h"
#include "library/library_fixture.h"

namespace mv::library {
namespace {

using Ids = std::vector<std::string>;

// File ids are 32 hexadecimal digits; the layouts below show their first two.
const std::string f1 = "f1000000000000000000000000000000";
const std::string f2 = "f2000000000000000000000000000000";

// Where everything is: "A:- B:A … | f1:- f2:A", in index order.
std::string layout(const Index& index) {
  std::string out;
  for (const Folder& f : index.folders) out += f.id + ":" + f.parent.value_or("-") + " ";
  out += "|";
  for (const Entry& e : index.entries) out += " " + e.id.substr(0, 2) + ":" + e.folder.value_or("-");
  return out;
}

// A ─ B ─ D, C (named like D, ignoring case), files f1 at the top and f2 in A.
void add_tree(test::LibraryVault& vault) {
  vault.add_folder("A", "A");
  vault.add_folder("B", "B", "A");
  vault.add_folder("C", "Fotos");
  vault.add_folder("D", "fotos", "B");
  vault.add_file(f1);
  vault.add_file(f2, "A");
}

TEST(MoveItems, MovesAllOrNothing) {
  const std::string start = "A:- B:A C:- D:B | f1:- f2:A";
  struct Case {
    const char* name;
    Ids files;
    Ids folders;
    std::optional<std::string> target;
    std::string_view message;  // empty: succeeds
    std::string after;
  };
  const Case cases[] = {
      {"a folder into itself", {}, {"A"}, "A", msg::moveIntoSelf, start},
      {"a folder into its child", {}, {"A"}, "B", msg::moveIntoSelf, start},
      {"a folder into a grandchild", {}, {"A"}, "D", msg::moveIntoSelf, start},
      {"files and a refused folder", {f1}, {"C", "B"}, "D", msg::moveIntoSelf, start},
      {"target gone, nothing listed", {}, {}, "gone", msg::targetGone, start},
      {"target gone before any walk", {}, {"A"}, "gone", msg::targetGone, start},
      {"into a sibling", {f1}, {"B"}, "C", {}, "A:- B:C C:- D:B | f1:C f2:A"},
      {"beside a sibling of the same name", {}, {"C"}, "B", {}, "A:- B:A C:B D:B | f1:- f2:A"},
      {"unknown and duplicate ids ignored",
       {f1, "nope", f1, "A"},
       {"zz", "C", "C", f2},
       "A",
       {},
       "A:- B:A C:A D:B | f1:A f2:A"},
      {"deep folder to the top level", {f2}, {"D"}, std::nullopt, {}, "A:- B:A C:- D:- | f1:- f2:-"},
      {"a top folder to the top level", {}, {"A"}, std::nullopt, {}, start},
      {"where it already is", {f2}, {"B"}, "A", {}, start},
      {"nothing to move", {}, {}, std::nullopt, {}, start},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::LibraryVault vault;
    add_tree(vault);
    const auto moved = move_items(vault.open(), c.files, c.folders, c.target);
    if (c.message.empty()) {
      ASSERT_TRUE(moved) << moved.error();
      EXPECT_EQ(vault.on_disk(), vault.snapshot());  // saved, even when nothing changed
    } else {
      ASSERT_FALSE(moved);
      EXPECT_EQ(moved.error(), c.message);
      EXPECT_EQ(vault.on_disk(), "");
    }
    EXPECT_EQ(layout(vault.index()), c.after);
  }
}

TEST(MoveItems, EndsOnADamagedIndexWhoseParentsFormALoop) {
  test::LibraryVault vault;
  vault.add_folder("X", "X", "Y");
  vault.add_folder("Y", "Y", "Z");
  vault.add_folder("Z", "Z", "X");
  vault.add_folder("T", "T");
  vault.add_file(f1);
  const std::string start = layout(vault.index());

  EXPECT_EQ(move_items(vault.open(), Ids{f1}, Ids{"T"}, "X").error(), msg::moveIntoSelf);
  EXPECT_EQ(layout(vault.index()), start);
  // No folder to walk for: files may still go into the loop.
  ASSERT_TRUE(move_items(vault.open(), Ids{f1}, Ids{}, "X"));
  // And the top level mends the loop.
  ASSERT_TRUE(move_items(vault.open(), Ids{}, Ids{"X"}, std::nullopt));
  ASSERT_TRUE(move_items(vault.open(), Ids{}, Ids{"T"}, "X"));
  EXPECT_EQ(layout(vault.index()), "X:- Y:Z Z:X T:X | f1:X");
}

TEST(MoveItems, TheWalkStopsAfterTenThousandSteps) {
  // c0 at the top, each next one inside the one before: c<n> has n ancestors.
  std::vector<Folder> chain;
  for (std::size_t i = 0; i <= kMaxAncestrySteps; ++i)
    chain.push_back({"c" + std::to_string(i), "n", i ? std::optional("c" + std::to_string(i - 1)) : std::nullopt, 0});
  chain.push_back({"m", "m", std::nullopt, 0});
  EXPECT_TRUE(may_move_into(chain, "m", "c9999"));
  EXPECT_FALSE(may_move_into(chain, "m", "c10000"));  // 10000 ancestors
  EXPECT_FALSE(may_move_into(chain, "c0", "c9999"));  // the oldest ancestor is still found
  EXPECT_FALSE(may_move_into(chain, "c9999", "c9999"));
  EXPECT_TRUE(may_move_into(chain, "c9999", "c9998"));  // into its own parent
}

}  // namespace
}  // namespace mv::library
