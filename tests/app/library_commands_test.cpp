// Folders, moves and the listing as the page sees them, through the headless runner.
#include <gtest/gtest.h>

#include "app/layer.h"
#include "base/messages.h"
#include "library/lifecycle.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

using nlohmann::json;

// Compares the answers of the folder and listing commands with JSON text put together by hand, so
// that member order, escaping and null are checked and not just the values. A first runner creates
// the vault and finishes, add_three_files then writes entries straight into its index, and a
// second runner unlocks the result and does the rest. The test builds one arrangement, checks that
// refused and failed changes leave its listing identical, and then takes it apart again. Later
// steps rely on the ids and positions left by earlier ones.
constexpr const char* kKey = "chave de teste longa";
const std::string kE1(32, '1'), kE2(32, '2'), kE3(32, '3');

// Three files hidden one after the other, written into the index with the
// vault's own functions since this build has no hiding command to drive.
void add_three_files(const test::Runner& runner) {
  // Opens the vault inside the test process, so no runner may be working on it at the same time:
  // its copy of the index would not have these entries, and its next save would drop them. The
  // last member starts as nullopt, and unlock_vault fills it.
  VaultState state{runner.vault_dir(), runner.temp_dir(), std::nullopt};
  SecretString key{std::string_view(kKey)};
  ASSERT_TRUE(unlock_vault(state, key));
  // The names hold what JSON must escape (quotes, a backslash, a newline) and what may stay as it
  // is (accents, Japanese, an emoji beyond the 16-bit range).
  const std::pair<std::string, const char*> files[] = {
      {kE1, "relatório \"final\".pdf"}, {kE2, "a\\b\n.txt"}, {kE3, "日本 😀.png"}};
  std::uint64_t added = 1700000000;
  for (const auto& [id, name] : files) {
    Entry e;
    e.id = id;
    e.name = SecretString(std::string_view(name));
    e.size = 1234;
    e.key = SecretString(std::string_view("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="));
    // Consecutive times, 1700000000 to 1700000002, give the listing a definite order: newest first
    // means kE3, kE2, kE1.
    e.added = added++;
    e.modified = 1600000000;
    state.unlocked->index.entries.push_back(std::move(e));
  }
  // The state is dropped on return, so the entries reach the runner solely through this save. No
  // blobs are written, which is enough for commands that work on the index.
  ASSERT_TRUE(save_index(*state.unlocked, state.vault_dir));
}

// Takes finished JSON text and does not parse it, so a difference in spacing or member order fails
// the comparison.
std::string ok_line(const std::string& value) { return "{\"ok\":" + value + "}"; }
std::string err_line(std::string_view message) { return json{{"err", message}}.dump(); }

std::string request(const char* cmd, const json& args = json::object()) {
  return json{{"cmd", cmd}, {"args", args}}.dump();
}

// Joined by hand because a json object would sort its members by name and put "created" first. The
// name alone goes through dump, which turns Férias "24" into a quoted string with escaped inner
// quotes. An empty parent means top level and becomes null without quotes.
std::string folder_json(const std::string& id, const std::string& name, const std::string& parent,
                        std::uint64_t created) {
  return "{\"id\":\"" + id + "\",\"name\":" + json(name).dump() +
         ",\"parent\":" + (parent.empty() ? "null" : "\"" + parent + "\"") + ",\"created\":" + std::to_string(created) +
         "}";
}

// Unlike the name in folder_json, name_json is already JSON text with its quotes and escapes, so
// the expected escaping is stated by the test and not computed by the library under use. The size
// and the modified time repeat the constants in add_three_files.
std::string file_json(const std::string& id, const char* name_json, std::uint64_t added, const std::string& folder) {
  return "{\"id\":\"" + id + "\",\"name\":" + name_json + ",\"size\":1234,\"added\":" + std::to_string(added) +
         ",\"modified\":1600000000,\"folder\":" + (folder.empty() ? "null" : "\"" + folder + "\"") + "}";
}

TEST(LibraryCommands, ArrangeAndListANestedLibrary) {
  test::TempDir home;
  {
    test::Runner setup(home.path());
    ASSERT_TRUE(setup.call("create_vault", {{"key", kKey}}).ok);
    // The runner has to be finished before the index is written from here; the object is used
    // afterwards just for its paths.
    ASSERT_EQ(setup.finish(), 0);
    add_three_files(setup);
  }
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
  EXPECT_EQ(runner.raw(request("list_files")),
            ok_line("{\"folders\":[],\"files\":[" + file_json(kE3, R"("日本 😀.png")", 1700000002, "") + "," +
                    file_json(kE2, R"("a\\b\n.txt")", 1700000001, "") + "," +
                    file_json(kE1, R"("relatório \"final\".pdf")", 1700000000, "") + "]}"));

  // The name has a space and an ideographic space (U+3000) in front and a tab behind. The listing
  // below expects plain "Fotos", so all three are trimmed.
  const auto fotos = runner.call("create_folder", {{"name", " \u3000Fotos\t"}, {"parent", nullptr}});
  ASSERT_TRUE(fotos.ok) << fotos.message();
  const std::string F = fotos.value["id"];
  const auto ferias = runner.call("create_folder", {{"name", "Férias \"24\""}, {"parent", F}});
  ASSERT_TRUE(ferias.ok) << ferias.message();
  const std::string G = ferias.value["id"];
  const auto docs = runner.call("create_folder", {{"name", "Docs"}});  // absent parent: top level
  ASSERT_TRUE(docs.ok) << docs.message();
  const std::string D = docs.value["id"];
  // Names at the same level clash regardless of case: "fotos" is refused beside "Fotos", as is
  // "FOTOS" in the rename below.
  EXPECT_EQ(runner.raw(request("create_folder", {{"name", "fotos"}})), err_line(msg::folderExists));
  EXPECT_EQ(runner.raw(request("create_folder", {{"name", "x"}, {"parent", std::string(32, 'f')}})),
            err_line(msg::targetGone));

  EXPECT_EQ(runner.raw(request("rename_folder", {{"id", D}, {"name", "  Documentos"}})), ok_line("null"));
  EXPECT_EQ(runner.raw(request("rename_folder", {{"id", D}, {"name", "FOTOS"}})), err_line(msg::folderExists));
  // An id that matches no file is passed over and does not fail the call: kE1 still moves, and so
  // does G, from F to D.
  EXPECT_EQ(runner.raw(request("move_items", {{"files", {kE1, "unknown"}}, {"folders", {G}}, {"target", D}})),
            ok_line("null"));
  EXPECT_EQ(runner.raw(request("move_items", {{"files", {kE3}}, {"folders", json::array()}, {"target", G}})),
            ok_line("null"));

  // The creation times come from the runner's clock, so the expected text has to borrow them from
  // the answers.
  const std::uint64_t f_created = fotos.value["created"], g_created = ferias.value["created"],
                      d_created = docs.value["created"];
  // Folders stay in the order they were created, F, G, D, even after the rename and after G has
  // moved under D. Files stay newest first whatever folder they are in.
  const std::string arranged = ok_line(
      "{\"folders\":[" + folder_json(F, "Fotos", "", f_created) + "," + folder_json(G, "Férias \"24\"", D, g_created) +
      "," + folder_json(D, "Documentos", "", d_created) + "],\"files\":[" +
      file_json(kE3, R"("日本 😀.png")", 1700000002, G) + "," + file_json(kE2, R"("a\\b\n.txt")", 1700000001, "") + "," +
      file_json(kE1, R"("relatório \"final\".pdf")", 1700000000, D) + "]}");
  EXPECT_EQ(runner.raw(request("list_files")), arranged);

  // Refused: Documentos into its own child, along with a file. Nothing moves.
  EXPECT_EQ(runner.raw(request("move_items", {{"files", {kE2}}, {"folders", {D}}, {"target", G}})),
            err_line(msg::moveIntoSelf));
  // D holds both G and kE1 at this point.
  EXPECT_EQ(runner.raw(request("delete_folder", {{"id", D}})), err_line(msg::folderNotEmpty));
  EXPECT_EQ(runner.raw(request("list_files")), arranged);

  // Every change fails while the index cannot be written, and leaves no trace.
  std::filesystem::create_directory(runner.vault_dir() / "index.tmp");
  // The directory takes the name the index is first written under, so the save cannot open its
  // file. The requests are valid otherwise; F, for one, is empty since G left it, and could be
  // deleted.
  for (const auto& line : {request("create_folder", {{"name", "Nova"}, {"parent", F}}),
                           request("rename_folder", {{"id", F}, {"name", "X"}}), request("delete_folder", {{"id", F}}),
                           request("move_items", {{"files", {kE1, kE2}}, {"folders", {G}}, {"target", F}})}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(runner.raw(line), err_line(msg::io));
    // Listing after each failure shows that the change was also undone in memory, not merely kept
    // from the disk.
    EXPECT_EQ(runner.raw(request("list_files")), arranged);
  }
  std::filesystem::remove(runner.vault_dir() / "index.tmp");

  // What was saved is what comes back after locking.
  EXPECT_EQ(runner.raw(request("lock")), ok_line("null"));
  EXPECT_EQ(runner.raw(request("list_files")), err_line(msg::locked));
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
  EXPECT_EQ(runner.raw(request("list_files")), arranged);

  // Emptied, the folders can go.
  EXPECT_EQ(runner.raw(request("move_items", {{"files", {kE1, kE3}}, {"folders", {G}}, {"target", nullptr}})),
            ok_line("null"));
  EXPECT_EQ(runner.raw(request("delete_folder", {{"id", D}})), ok_line("null"));
  // A deleted folder is named differently by role: folderNotFound when it is the thing acted on,
  // targetGone when it is the parent or the destination. The target is checked even when a move
  // lists nothing to move.
  EXPECT_EQ(runner.raw(request("delete_folder", {{"id", D}})), err_line(msg::folderNotFound));
  EXPECT_EQ(runner.raw(request("create_folder", {{"name", "y"}, {"parent", D}})), err_line(msg::targetGone));
  EXPECT_EQ(runner.raw(request("move_items", {{"files", json::array()}, {"folders", json::array()}, {"target", D}})),
            err_line(msg::targetGone));
  EXPECT_EQ(runner.raw(request("list_files")),
            ok_line("{\"folders\":[" + folder_json(F, "Fotos", "", f_created) + "," +
                    folder_json(G, "Férias \"24\"", "", g_created) + "],\"files\":[" +
                    file_json(kE3, R"("日本 😀.png")", 1700000002, "") + "," +
                    file_json(kE2, R"("a\\b\n.txt")", 1700000001, "") + "," +
                    file_json(kE1, R"("relatório \"final\".pdf")", 1700000000, "") + "]}"));
}

}  // namespace
}  // namespace mv::app
