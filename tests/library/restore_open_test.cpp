// Restoring and opening files already in a vault held in memory.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/messages.h"
#include "library/blob_stream.h"
#include "library/hide.h"
#include "library/layer.h"
#include "library/library_fixture.h"
#include "library/open.h"
#include "library/restore.h"

namespace mv::library {
namespace {

namespace fs = std::filesystem;
using test::LibraryVault;
using test::read_text;
using test::write_text;

// A vault holding one hidden file, with a cached thumbnail file beside its blob.
struct OneFileVault : LibraryVault {
  std::string id;
  std::string content = "the protected content\n";

  // Hides a real source file, so the blob, its key and the index entry come from hide_file itself.
  // The thumbnail is then planted by hand both on disk and in memory, which lets the tests see
  // whether each copy is dropped or kept.
  explicit OneFileVault(std::string_view name = "report.txt") {
    const auto source = dir / std::string(name);
    write_text(source, content);
    auto hidden = hide_file(open(), source, std::nullopt);
    EXPECT_TRUE(hidden) << hidden.error();
    // hide_file appends its entry, so the new id is read from the back.
    id = index().entries.back().id;
    write_text(thumbnail(), "sealed thumbnail");
    state.unlocked->thumbnails[id] = "data:image/jpeg;base64,AAAA";
  }
  fs::path blob() const { return blob_path(state.vault_dir, id); }
  fs::path thumbnail() const { return files_dir(state.vault_dir) / (id + ".thumb"); }
  // Flips one bit of byte 20 and keeps the length, so the size gives nothing away and the damage
  // shows only when the blob is decrypted. The plain content alone is 22 bytes, so that byte
  // exists.
  void corrupt_blob() {
    std::string stored = read_text(blob());
    stored[20] ^= 0x40;
    write_text(blob(), stored);
  }
};

// Directory order is unspecified, hence the sort before comparing. With the error code a missing
// folder gives an empty list instead of an exception.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(folder, ec)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each regular file below `folder` with its content, by path relative to it.
std::map<std::string, std::string> contents_in(const fs::path& folder) {
  // Folders are recorded too, with a marker in place of content, so a stray empty folder also
  // makes two snapshots differ.
  std::map<std::string, std::string> contents;
  std::error_code ec;
  for (const auto& item : fs::recursive_directory_iterator(folder, ec)) {
    const auto name = fs::relative(item.path(), folder).string();
    contents[name] = item.is_regular_file() ? read_text(item.path()) : std::string("(not a file)");
  }
  return contents;
}

// A restore moves the file out of the vault. After the content is at the destination, the entry,
// the blob and both copies of the thumbnail must be gone, and the saved index must match the one
// in memory.
TEST(RestoreFile, ReplacesTheDestinationAndLetsGoOfTheFile) {
  OneFileVault v;
  const auto out = v.dir / "out";
  fs::create_directories(out);
  write_text(out / "other name.txt", "an older file that the user chose to replace");
  ASSERT_TRUE(restore_file(v.open(), v.id, out / "other name.txt"));
  EXPECT_EQ(read_text(out / "other name.txt"), v.content);
  EXPECT_EQ(names_in(out), std::vector<std::string>{"other name.txt"}) << "no transient file is left";
  EXPECT_TRUE(v.index().entries.empty());
  EXPECT_EQ(v.on_disk(), v.snapshot());
  EXPECT_FALSE(fs::exists(v.blob()));
  EXPECT_FALSE(fs::exists(v.thumbnail()));
  EXPECT_FALSE(v.state.unlocked->thumbnails.contains(v.id));
}

// There is no content to write, yet the destination file must still be created.
TEST(RestoreFile, EmptyFileRestoresAsEmptyFile) {
  LibraryVault v;
  write_text(v.dir / "empty", "");
  ASSERT_TRUE(hide_file(v.open(), v.dir / "empty", std::nullopt));
  ASSERT_TRUE(restore_file(v.open(), v.index().entries.back().id, v.dir / "back"));
  EXPECT_EQ(fs::file_size(v.dir / "back"), 0u);
}

// Each case gets a fresh vault, prepares one obstacle and names a destination. Whatever the reason
// for the refusal, the output folder, the vault folder and the index in memory must be the same
// before and after the call.
TEST(RestoreFile, FailuresWriteNothingAtTheDestinationAndKeepTheVault) {
  struct Case {
    const char* name;
    std::function<fs::path(OneFileVault&)> arrange;  // returns "dest"
    std::string_view message;
    std::string id = {};  // empty: the vault's file
  };
  const Case cases[] = {
      {"bare root", [](OneFileVault&) { return fs::path("/"); }, msg::badDest},
      {"empty", [](OneFileVault&) { return fs::path(); }, msg::badDest},
      // A folder with no file name: the rename could only fail.
      {"folder only", [](OneFileVault& v) { return fs::path((v.dir / "out").string() + "/"); }, msg::cantSave},
      {"folder and a dot", [](OneFileVault& v) { return v.dir / "out" / "."; }, msg::cantSave},
      {"folder and two dots", [](OneFileVault& v) { return v.dir / "out" / "sub" / ".."; }, msg::cantSave},
      // The system would stop the name at the NUL and write into keep.doc.
      {"NUL inside the name",
       [](OneFileVault& v) {
         // The file that a cut-off name would hit is created first, so the comparison of the
         // output folder would show it overwritten.
         write_text(v.dir / "out" / "keep.doc", "the user's document");
         // The length 14 counts the NUL, the slash and the 12 characters of restored.txt. Without
         // it the string would end at the NUL and add nothing.
         return fs::path((v.dir / "out" / "keep.doc").string() + std::string("\0/restored.txt", 14));
       },
       msg::cantSave},
      // Written into the vault, the file would replace a blob, the index or the
      // header; written into the temporary folder, it would go at the next lock.
      {"another entry's blob",
       [](OneFileVault& v) { return blob_path(v.state.vault_dir, "e0000000000000000000000000000002"); }, msg::badDest},
      {"its own blob", [](OneFileVault& v) { return v.blob(); }, msg::badDest},
      {"the index", [](OneFileVault& v) { return v.state.vault_dir / "index.vq"; }, msg::badDest},
      {"the header", [](OneFileVault& v) { return v.state.vault_dir / "vault.json"; }, msg::badDest},
      {"the vault folder itself", [](OneFileVault& v) { return v.state.vault_dir; }, msg::badDest},
      {"through .. into the vault", [](OneFileVault& v) { return v.dir / "out" / ".." / "vault" / "files" / "new.vq"; },
       msg::badDest},
      {"through a linked folder into the vault",
       [](OneFileVault& v) {
         // The path through this link has no part that names the vault, so comparing the text of
         // paths is not enough to refuse it.
         fs::create_directory_symlink(v.state.vault_dir, v.dir / "door");
         return v.dir / "door" / "index.vq";
       },
       msg::badDest},
      {"the temporary folder", [](OneFileVault& v) { return v.state.temp_dir / "copy.txt"; }, msg::badDest},
      {"unknown id", [](OneFileVault& v) { return v.dir / "out" / "x.txt"; }, msg::notFound,
       "00000000000000000000000000000000"},
      {"corrupt blob",
       [](OneFileVault& v) {
         v.corrupt_blob();
         return v.dir / "out" / "x.txt";
       },
       msg::blobCorrupt},
      {"missing blob",
       [](OneFileVault& v) {
         fs::remove(v.blob());
         return v.dir / "out" / "x.txt";
       },
       msg::blobMissing},
      {"unusable stored key",
       [](OneFileVault& v) {
         // "AAAA" is valid base64 but decodes to three bytes, while a key has 32. The hidden file
         // is at the front because the loop below adds the other entry after it.
         v.index().entries.front().key = SecretString(std::string_view("AAAA"));
         return v.dir / "out" / "x.txt";
       },
       msg::indexCorrupt},
      {"destination folder missing", [](OneFileVault& v) { return v.dir / "out" / "nope" / "x.txt"; }, msg::cantSave},
      {"a file where the destination folder must be",
       [](OneFileVault& v) {
         // Here the parent exists but is a regular file, so nothing can be created below it.
         write_text(v.dir / "out" / "plain", "file");
         return v.dir / "out" / "plain" / "x.txt";
       },
       msg::cantSave},
      {"destination is a folder",
       [](OneFileVault& v) {
         // The folder is not empty, so the snapshot also shows whether its contents survive the
         // refused restore.
         fs::create_directories(v.dir / "out" / "taken" / "inside");
         return v.dir / "out" / "taken";
       },
       msg::cantSave},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneFileVault v;
    v.add_file("e0000000000000000000000000000002");
    // The second entry gets a blob with known text, so a restore written over it would show in the
    // snapshot.
    write_text(blob_path(v.state.vault_dir, "e0000000000000000000000000000002"), "another blob");
    // add_file changes only the index in memory. Saving here puts both entries in the index on
    // disk before the snapshots.
    ASSERT_TRUE(save_index(*v.state.unlocked, v.state.vault_dir));
    fs::create_directories(v.dir / "out");
    // The obstacle is set up before the snapshots are taken, so its own writes do not count as
    // changes made by the restore.
    const fs::path dest = c.arrange(v);
    const auto out_before = contents_in(v.dir / "out");
    const auto vault_before = contents_in(v.state.vault_dir);
    const auto files_before = contents_in(files_dir(v.state.vault_dir));
    const std::string index_before = v.snapshot();

    auto result = restore_file(v.open(), c.id.empty() ? v.id : c.id, dest);
    // This has to stop the test on an unexpected success, because error() may not be called on a
    // result that holds no error.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.message);
    EXPECT_EQ(contents_in(v.dir / "out"), out_before) << "nothing new or changed, no transient file";
    EXPECT_EQ(contents_in(v.state.vault_dir), vault_before);
    EXPECT_EQ(contents_in(files_dir(v.state.vault_dir)), files_before);
    EXPECT_EQ(v.snapshot(), index_before);
    EXPECT_TRUE(fs::exists(v.thumbnail()));
  }
}

// The destination is written before the index is saved. When the save fails, the restore still
// reports success, because the user has the file, and the vault keeps its entry, blob and
// thumbnail so that index and files still agree.
TEST(RestoreFile, UnsavableIndexKeepsTheFileInBothPlaces) {
  OneFileVault v;
  v.add_file("e0000000000000000000000000000002");
  std::swap(v.index().entries[0], v.index().entries[1]);  // the restored file is not last
  ASSERT_TRUE(save_index(*v.state.unlocked, v.state.vault_dir));
  // Taken after the swap, so it fixes the order of the entries as well as their contents.
  const std::string before = v.snapshot();
  v.break_saving();
  ASSERT_TRUE(restore_file(v.open(), v.id, v.dir / "copy.txt"));
  EXPECT_EQ(read_text(v.dir / "copy.txt"), v.content);
  EXPECT_EQ(v.snapshot(), before) << "the entry is back at its place";
  EXPECT_TRUE(fs::exists(v.blob()));
  EXPECT_TRUE(fs::exists(v.thumbnail()));
}

// Stands in for the system's file launcher: it records each path handed over and returns a preset
// answer, so no program is started.
struct LaunchRecorder {
  std::vector<fs::path> launched;
  bool answer = true;
  FileLauncher launcher() {
    // The lambda keeps a pointer to the recorder, which must therefore outlive each call of the
    // launcher.
    return [this](const fs::path& copy) {
      launched.push_back(copy);
      return answer;
    };
  }
};

// Opening the same file twice must give two copies that do not overwrite each other. Each keeps
// the stored name and sits in a folder of its own directly below the temporary folder.
TEST(OpenFile, EachCallMakesItsOwnPrivateCopyAndHandsItOver) {
  OneFileVault v;
  const std::string index_before = v.snapshot();
  LaunchRecorder launch;
  ASSERT_TRUE(open_file(v.open(), v.id, launch.launcher()));
  ASSERT_TRUE(open_file(v.open(), v.id, launch.launcher()));
  ASSERT_EQ(launch.launched.size(), 2u);
  EXPECT_NE(launch.launched[0].parent_path(), launch.launched[1].parent_path());
  for (const auto& copy : launch.launched) {
    EXPECT_EQ(copy.filename(), "report.txt");
    EXPECT_EQ(copy.parent_path().parent_path(), v.state.temp_dir);
    EXPECT_EQ(read_text(copy), v.content);
    struct stat file {
    }, folder{}, temp{};
    ASSERT_EQ(::stat(copy.c_str(), &file), 0);
    ASSERT_EQ(::stat(copy.parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(v.state.temp_dir.c_str(), &temp), 0);
    // The copy holds decrypted content, so the file and both folders above it must be closed to
    // other users.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(temp.st_mode & 0777, 0700u);
  }
  // Opening is read-only for the vault: neither the index in memory nor the one on disk may
  // change.
  EXPECT_EQ(v.snapshot(), index_before);
  EXPECT_EQ(v.on_disk(), index_before);
}

TEST(OpenFile, NoProgramLeavesTheCopyUntilTheTemporaryFolderGoes) {
  OneFileVault v;
  LaunchRecorder launch;
  // The launcher answers false after recording the path, as if no program took the file.
  launch.answer = false;
  auto result = open_file(v.open(), v.id, launch.launcher());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), msg::noProgram);
  ASSERT_EQ(launch.launched.size(), 1u);
  // The call failed, yet the copy is still readable. Removing it is left to the cleanup of the
  // temporary folder.
  EXPECT_EQ(read_text(launch.launched[0]), v.content);
}

// A stored name may contain folders, but only its last part names the copy: "docs/2024/plan.txt"
// becomes "plan.txt". When that part is empty or "..", the call is refused, since the copy could
// otherwise land outside its own folder.
TEST(OpenFile, UsesTheLastComponentOfTheStoredName) {
  struct Case {
    const char* stored;
    const char* copy;  // nullptr: refused
  };
  const Case cases[] = {
      {"docs/2024/plan.txt", "plan.txt"},
      {"/abs/plan.txt", "plan.txt"},
      {"..", nullptr},
      {"docs/..", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    OneFileVault v;
    v.index().entries.back().name = SecretString(std::string_view(c.stored));
    LaunchRecorder launch;
    auto result = open_file(v.open(), v.id, launch.launcher());
    if (c.copy == nullptr) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), msg::badName);
      // The temporary folder does not exist, so the name is refused before anything is created on
      // disk.
      EXPECT_FALSE(fs::exists(v.state.temp_dir));
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(launch.launched.size(), 1u);
    EXPECT_EQ(launch.launched[0].filename(), c.copy);
  }
}

TEST(OpenFile, FailuresLeaveNoFolderForTheCall) {
  struct Case {
    const char* name;
    std::function<void(OneFileVault&)> arrange;
    std::string_view message;
  };
  const Case cases[] = {
      {"corrupt blob", [](OneFileVault& v) { v.corrupt_blob(); }, msg::blobCorrupt},
      {"missing blob", [](OneFileVault& v) { fs::remove(v.blob()); }, msg::blobMissing},
      {"a file where the temporary folder must be",
       [](OneFileVault& v) {
         // The loop has already made a folder here, which must go before a regular file can take
         // its path.
         fs::remove_all(v.state.temp_dir);
         write_text(v.state.temp_dir, "in the way");
       },
       msg::io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneFileVault v;
    // This folder stands for an earlier call's copy. A failed call must remove its own folder and
    // leave this one.
    fs::create_directories(v.state.temp_dir / "earlier");
    c.arrange(v);
    LaunchRecorder launch;
    auto result = open_file(v.open(), v.id, launch.launcher());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.message);
    EXPECT_TRUE(launch.launched.empty());
    // In the last case the path is a regular file, so there is nothing to list.
    if (fs::is_directory(v.state.temp_dir)) {
      EXPECT_EQ(names_in(v.state.temp_dir), std::vector<std::string>{"earlier"});
    }
  }
  OneFileVault v;
  // The temporary recorder lives until the end of this full expression, so the pointer inside its
  // launcher stays valid during the call.
  auto unknown = open_file(v.open(), "00000000000000000000000000000000", LaunchRecorder().launcher());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), msg::notFound);
}

}  // namespace
}  // namespace mv::library
