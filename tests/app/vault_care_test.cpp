// The health check and its repairs, and the header copy, through the headless
// runner on real vaults with one fault planted at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/layer.h"
#include "base/messages.h"
#include "format/header.h"
#include "format/index.h"
#include "support/fault_run.h"
#include "support/pictures.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kKey = "chave do exame";
constexpr const char* kStranger = "0123456789abcdef0123456789abcdef";  // an id no entry has
constexpr std::size_t kStored = (std::size_t{1} << 20) + 16;           // one whole stored chunk
// Offset of the first stored chunk in a blob. The tests reach chunk n, counted from 0, at
// kStreamHeader + n * kStored, so chunk 1 starts at 11 + 1048592 = 1048603.
constexpr std::size_t kStreamHeader = 11;

// A vault with a file of four chunks and a small one, made once.
class VaultCare : public testing::Test {
 protected:
  // The runner ends with this function, so the template is at rest before a test copies it. Each
  // test works on its own copy, and a planted fault never reaches the next one.
  static void SetUpTestSuite() {
    templ_ = new test::TempDir;
    test::Runner runner(templ_->path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    // 3 MiB and 100 bytes make three full chunks and a short last one, so there are middle chunks
    // to damage.
    test::write_text(*templ_ / "big.bin", std::string((3 << 20) + 100, 'b'));
    test::write_text(*templ_ / "small.txt", "pouca coisa");
    for (const char* name : {"big.bin", "small.txt"}) {
      const auto hidden = runner.call("hide_file", {{"path", (*templ_ / name).string()}});
      ASSERT_TRUE(hidden.ok);
      ids_[name] = hidden.value["id"];
    }
  }
  static void TearDownTestSuite() { delete templ_; }

  // Copies only the data folder. The copy does not overwrite, so a test that calls this again has
  // to remove the old folder first.
  void SetUp() override {
    fs::copy(templ_->path() / "data", home_ / "data", fs::copy_options::recursive);
    vault_ = home_.path() / "data" / "com.ostrinaworks.app" / "vault";
  }
  fs::path files() const { return vault_ / "files"; }
  // A name that was never hidden would be added to the map with an empty id and give the path
  // ".vq", not an error.
  fs::path blob(const char* name) const { return files() / (ids_[name] + ".vq"); }

  test::TempDir home_;
  fs::path vault_;
  // Shared by the whole suite, unlike home_ and vault_, which are new for each test. ids_ maps the
  // original file name to the id its blob is named after.
  static inline test::TempDir* templ_ = nullptr;
  static inline std::map<std::string, std::string> ids_;
};

// Rewrites the index as another program might have left it.
void edit_index(const fs::path& vault_dir, const std::function<void(Index&)>& edit) {
  // Opens the vault the way a program would: the key unwraps the master key from the header, and
  // the master key opens the index.
  SecretString key{std::string(kKey)};
  const auto master = read_header_and_unwrap(vault_dir, key);
  ASSERT_TRUE(master);
  auto index = load_index(vault_dir, *master);
  ASSERT_TRUE(index);
  edit(*index);
  // Sealed with the same master key, so the vault still unlocks as before and only the edited
  // entries differ from the blobs.
  ASSERT_TRUE(write_index(vault_dir, *index, *master));
}

TEST_F(VaultCare, EachPlantedFaultIsTheOneProblemFoundAndItsRepairMendsIt) {
  struct Row {
    const char* what;
    std::function<void()> plant;
    const char* kind;
    std::string id;    // of the entry, or empty
    std::string file;  // in the files folder
    // Null where the test expects no repair; the row then ends once the problem has been found.
    const char* repair;
    json repair_args;
  };
  const std::string big = ids_["big.bin"], small = ids_["small.txt"];
  const std::string stranger = kStranger;
  // The plant functions run later, in the loop, on a fresh copy of the vault. The ids and file
  // names expected are fixed here, since they are the same in every copy.
  const Row rows[] = {
      {"a flipped byte in a middle chunk",
       [&] {
         std::string bytes = test::read_text(blob("big.bin"));
         // Lands at 11 + 1048592 + 5000 = 1053603, inside the second of the four chunks. The
         // length stays the same, so only the contents can give the fault away.
         bytes[kStreamHeader + kStored + 5000] ^= 1;
         test::write_text(blob("big.bin"), bytes);
       },
       "damaged",
       big,
       big + ".vq",
       nullptr,
       {}},
      {"a blob cut at a chunk edge",
       [&] { fs::resize_file(blob("big.bin"), kStreamHeader + 2 * kStored); },
       "damaged",
       big,
       big + ".vq",
       nullptr,
       {}},
      {"a blob with a chunk appended",
       [&] {
         const std::string bytes = test::read_text(blob("big.bin"));
         // The added piece is a copy of the blob's own first chunk, so its bytes are genuine and
         // only its place is wrong.
         test::write_text(blob("big.bin"), bytes + bytes.substr(kStreamHeader, kStored));
       },
       "damaged",
       big,
       big + ".vq",
       nullptr,
       {}},
      {"a missing blob",
       [&] { fs::remove(blob("small.txt")); },
       "missing",
       small,
       small + ".vq",
       "forget_entry",
       {{"id", small}}},
      {"an orphan blob",
       [&] { fs::copy_file(blob("small.txt"), files() / (stranger + ".vq")); },
       "orphan",
       "",
       stranger + ".vq",
       "remove_stray_file",
       {{"file", stranger + ".vq"}}},
      {"an orphan thumbnail",
       [&] { test::write_text(files() / (stranger + ".thumb"), "not ours any more"); },
       "orphan",
       "",
       stranger + ".thumb",
       "remove_stray_file",
       {{"file", stranger + ".thumb"}}},
      {"a stale partial",
       [&] { test::write_text(files() / (stranger + ".part"), "half of a hide"); },
       "partial",
       "",
       stranger + ".part",
       "remove_stray_file",
       {{"file", stranger + ".part"}}},
      {"a thumbnail that does not open",
       [&] { test::write_text(files() / (small + ".thumb"), "VQF1garbage....."); },
       "thumb",
       small,
       small + ".thumb",
       "remove_thumbnail",
       {{"id", small}}},
      {"a size mismatch in the index",
       [&] {
         // The entry claims one byte more than before while its blob is untouched, so the blob
         // still opens and only the comparison of sizes can fail.
         edit_index(vault_, [&](Index& index) {
           for (auto& entry : index.entries)
             if (entry.id == small) entry.size += 1;
         });
       },
       "size",
       small,
       small + ".vq",
       nullptr,
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The fixture prepares one copy per test, but each row needs one without the previous row's
    // fault.
    fs::remove_all(home_ / "data");
    SetUp();
    row.plant();
    // Started after the fault is planted, so the runner meets it already on disk when it unlocks.
    test::Runner runner(home_.path());
    ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
    const auto checked = runner.call("check_vault");
    ASSERT_TRUE(checked.ok) << checked.message();
    // Counts the vault's entries: one whose blob is missing still counts, and a stray file adds
    // nothing.
    EXPECT_EQ(checked.value["checked"], 2u);
    ASSERT_EQ(checked.value["problems"].size(), 1u) << checked.value.dump();
    const json& problem = checked.value["problems"][0];
    EXPECT_EQ(problem["kind"], row.kind);
    EXPECT_EQ(problem["file"], row.file);
    // A stray file belongs to no entry, so its problem must carry neither an id nor a name.
    if (row.id.empty()) {
      EXPECT_FALSE(problem.contains("id"));
      EXPECT_FALSE(problem.contains("name"));
    } else {
      EXPECT_EQ(problem["id"], row.id);
      EXPECT_EQ(problem["name"], row.id == big ? "big.bin" : "small.txt");
    }
    if (row.repair == nullptr) continue;
    const auto repaired = runner.call(row.repair, row.repair_args);
    ASSERT_TRUE(repaired.ok) << repaired.message();
    // Checked again through the same runner, so the repair has to show without a new unlock.
    EXPECT_EQ(runner.call("check_vault").value["problems"], json::array()) << "the repair mends it";
  }
}

// A damaged blob is never removed: restoring it fails at the bad chunk and
// leaves nothing at the destination, and the repairs refuse to touch it.
TEST_F(VaultCare, ADamagedBlobIsKeptAndItsRestoreLeavesNothing) {
  std::string bytes = test::read_text(blob("big.bin"));
  // Lands at 11 + 2 * 1048592 + 1 = 2097196, the second byte of the third chunk. Two good chunks
  // come before it, so the restore fails partway through the file.
  bytes[kStreamHeader + 2 * kStored + 1] ^= 1;
  test::write_text(blob("big.bin"), bytes);
  test::Runner runner(home_.path());
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
  const std::string big = ids_["big.bin"];
  // A folder of its own, so that finding it empty also rules out a leftover transient file.
  const auto dest = home_ / "out" / "big.bin";
  fs::create_directories(dest.parent_path());
  EXPECT_EQ(runner.call("restore_file", {{"id", big}, {"dest", dest.string()}}).message(), msg::blobCorrupt);
  EXPECT_TRUE(fs::is_empty(dest.parent_path()));
  // An entry can be forgotten only when its blob is missing; a damaged blob still counts as
  // present.
  EXPECT_EQ(runner.call("forget_entry", {{"id", big}}).message(), msg::blobPresent);
  // The blob has an entry, so it is no stray file, however damaged it is.
  EXPECT_EQ(runner.call("remove_stray_file", {{"file", big + ".vq"}}).message(), msg::notFound);
  // Compared with the damaged bytes, not the original ones: the refused commands must have changed
  // nothing at all.
  EXPECT_EQ(test::read_text(blob("big.bin")), bytes);
  EXPECT_EQ(runner.call("list_files").value["files"].size(), 2u);
}

// A picture's sealed thumbnail is its entry's, not a problem; removed, it is made again.
TEST_F(VaultCare, AThumbnailOfAPictureIsNoProblemAndIsMadeAgainWhenRemoved) {
  const auto photo =
      test::make_picture(home_.path(), "convert -size 300x200 plasma:fractal -quality 90 p.jpg", "p.jpg");
  ASSERT_FALSE(photo.empty());
  test::Runner runner(home_.path());
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
  const auto hidden = runner.call("hide_file", {{"path", (home_ / "p.jpg").string()}});
  ASSERT_TRUE(hidden.ok) << hidden.message();
  const std::string id = hidden.value["id"];
  // The first request makes the thumbnail and stores it beside the blob, where the check below has
  // to accept it.
  const auto first = runner.call("thumbnail", {{"id", id}});
  ASSERT_TRUE(first.ok && first.value.is_string());
  const auto thumb = files() / (id + ".thumb");
  ASSERT_TRUE(fs::exists(thumb));

  const auto checked = runner.call("check_vault");
  ASSERT_TRUE(checked.ok);
  // The two files of the template and the picture; the thumbnail is not counted as an item of its
  // own.
  EXPECT_EQ(checked.value["checked"], 3u);
  EXPECT_EQ(checked.value["problems"], json::array());

  ASSERT_TRUE(runner.call("remove_thumbnail", {{"id", id}}).ok);
  EXPECT_FALSE(fs::exists(thumb));
  // An equal value alone would also fit an answer from memory. The file standing there again on
  // the next line is what tells the two apart.
  EXPECT_EQ(runner.call("thumbnail", {{"id", id}}).value, first.value) << "made again, not served from memory";
  EXPECT_TRUE(fs::exists(thumb));
  EXPECT_EQ(runner.call("remove_thumbnail", {{"id", kStranger}}).message(), msg::notFound);
}

// remove_stray_file takes only a plain name of a stray file of ours.
TEST_F(VaultCare, RemovingAStrayFileRefusesEveryOtherName) {
  test::write_text(home_ / "outside.part", "not in the vault");
  // This file really exists in the files folder, so its refusal rests on its name and not on its
  // absence.
  test::write_text(files() / "notes.txt", "not a name of ours");
  test::Runner runner(home_.path());
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
  const std::string small = ids_["small.txt"];
  // Covers an entry's own blob, a name of the wrong form, names with path parts, an empty name,
  // and a well-formed name with no file behind it. All get the same answer.
  for (const std::string& file :
       {small + ".vq", std::string("notes.txt"), std::string("../../../outside.part"), std::string(".."),
        std::string(""), std::string("x.part/.."), std::string(kStranger) + ".vq"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(runner.call("remove_stray_file", {{"file", file}}).message(), msg::notFound);
  }
  EXPECT_TRUE(fs::exists(home_ / "outside.part"));
  EXPECT_TRUE(fs::exists(files() / "notes.txt"));
  EXPECT_TRUE(fs::exists(blob("small.txt")));
}

TEST_F(VaultCare, TheHeaderCopyOpensTheVaultWhenTheHeaderIsLost) {
  test::Runner runner(home_.path());
  const auto header = test::read_text(vault_ / "vault.json");
  // Asked while the vault is still locked. The first four get badDest even so, which shows that
  // the destination is judged before the lock; only the last, an acceptable path, is answered with
  // locked.
  const struct {
    std::string dest;
    std::string_view answer;
  } refused[] = {
      {"/", msg::badDest},
      {"relative.json", msg::badDest},
      {(vault_ / "copy.json").string(), msg::badDest},
      {(runner.temp_dir() / "copy.json").string(), msg::badDest},
      {(home_ / "copy.json").string(), msg::locked},
  };
  for (const auto& c : refused) EXPECT_EQ(runner.call("export_header", {{"dest", c.dest}}).message(), c.answer);
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
  // The folder "gone" does not exist, and the export reports a failure to save instead of creating
  // it.
  EXPECT_EQ(runner.call("export_header", {{"dest", (home_ / "gone" / "copy.json").string()}}).message(), msg::cantSave);

  // Nothing else is put in this folder, so counting its items below shows whether a transient file
  // stayed behind.
  fs::create_directories(home_ / "backup");
  const auto copy = home_ / "backup" / "vault header.json";
  ASSERT_TRUE(runner.call("export_header", {{"dest", copy.string()}}).ok);
  EXPECT_EQ(test::read_text(copy), header);
  // Exactly mode 0600: nobody but the owner may read the copy.
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  int entries = 0;
  for ([[maybe_unused]] const auto& item : fs::directory_iterator(home_ / "backup")) ++entries;
  EXPECT_EQ(entries, 1) << "no transient file is left";

  // Lost and put back: the copy and the key open every file.
  ASSERT_TRUE(runner.call("lock").ok);
  fs::remove(vault_ / "vault.json");
  // The index and the blobs are still there, so it is the header alone that decides whether a
  // vault is reported.
  EXPECT_EQ(runner.call("status").value, "none");
  fs::copy_file(copy, vault_ / "vault.json");
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
  EXPECT_EQ(runner.call("list_files").value["files"].size(), 2u);
}

TEST_F(VaultCare, EveryFailedStepOfExportingTheHeaderLeavesNoPartOfIt) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  const std::string header = test::read_text(vault_ / "vault.json");
  long points = 0;
  // `at` numbers the step that is made to fail. The loop ends with the first run that finishes
  // before reaching its fault, so each step gets its turn without the test knowing how many there
  // are.
  for (long at = 1;; ++at) {
    // A new home for each pass, so nothing a failed run leaves behind can affect the next.
    test::TempDir home;
    fs::copy(home_ / "data", home / "data", fs::copy_options::recursive);
    fs::create_directories(home / "backup");
    const auto dest = home / "backup" / "copy.json";
    const auto run = test::run_with_fault(home.path(), at,
                                          {{"unlock", {{"key", kKey}}}, {"export_header", {{"dest", dest.string()}}}});
    if (!run.fault_hit) break;
    // Passes where the unlock failed, or where the export succeeded despite the fault, are not
    // counted as points.
    if (!run.answers[0].ok || run.answers[1].ok) continue;  // the fault fell outside the copy
    ++points;
    SCOPED_TRACE(testing::Message() << "failing " << run.failed.step << " " << run.failed.path);
    EXPECT_TRUE(test::is_catalogue_message(run.answers[1].message())) << run.answers[1].message();
    // An empty folder passes too, as the loop then has nothing to check. A step that fails after
    // the copy is in place may leave it there, but only whole.
    for (const auto& item : fs::directory_iterator(home / "backup"))
      EXPECT_EQ(test::read_text(item.path()), header) << "only a whole copy stands there: " << item.path();
    EXPECT_EQ(test::read_text(home / "data" / "com.ostrinaworks.app" / "vault" / "vault.json"), header);
  }
  // Keeps the test from passing emptily if the faults stopped reaching the export.
  EXPECT_GE(points, 4);
}

}  // namespace
}  // namespace mv::app
