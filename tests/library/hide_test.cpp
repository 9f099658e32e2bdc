/*
 * Exercises the way a file takes into the vault: the checks on the source, the hide that stores an
 * encrypted blob, adds an index entry and deletes the source, and the undoing when a step fails.
 * The failure tests share one pattern: build a vault and save its index, bring about the fault,
 * then check the source and compare the index in memory, the index on disk and the listing of the
 * files folder with their earlier state. The faults are real ones, such as a full tmpfs, an
 * immutable file or a second thread changing the source.
 */
#include "library/hide.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/messages.h"
#include "library/blob_stream.h"
#include "library/layer.h"
#include "library/library_fixture.h"
#include "support/small_tmpfs.h"

namespace mv::library {
namespace {

namespace fs = std::filesystem;
using test::LibraryVault;
using test::read_text;
using test::write_text;

// Everything under the vault's "files" folder, by name.
std::vector<std::string> files_in(const VaultState& state) {
  std::vector<std::string> names;
  // With an error code, a missing files folder or a plain file in its place gives an empty list
  // instead of an exception; one failure case below relies on that.
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(files_dir(state.vault_dir), ec))
    names.push_back(item.path().filename().string());
  // Directory order is unspecified; sorting lets two listings be compared with ==.
  std::sort(names.begin(), names.end());
  return names;
}

// bind() creates the socket's node in the file system and closing the descriptor does not remove
// it, so the path still names a socket when it is validated.
void make_socket(const fs::path& at) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", at.c_str());
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::close(fd);
}

TEST(ValidateSource, RefusesWhatCannotBeHiddenInOrder) {
  LibraryVault v;
  const auto user = v.dir / "user";
  fs::create_directories(user / "album");
  write_text(user / "note.txt", "0123456789");
  fs::create_symlink(user / "note.txt", user / "link-to-file");
  fs::create_symlink(user / "album", user / "link-to-folder");
  fs::create_symlink(user / "gone", user / "dangling");
  ::mkfifo((user / "fifo").c_str(), 0600);
  make_socket(user / "sock");
  fs::create_directories(files_dir(v.state.vault_dir));
  write_text(files_dir(v.state.vault_dir) / "x.vq", "blob");
  fs::create_directories(v.state.temp_dir / "u");
  write_text(v.state.temp_dir / "u" / "copy.txt", "copy");
  // Shares the leading text "vault" with the real folder, so comparing paths as plain text
  // prefixes would take it for part of the vault.
  fs::create_directories(v.dir / "vault-old");
  write_text(v.dir / "vault-old" / "a.txt", "not the vault");
  fs::create_directory_symlink(v.state.vault_dir, user / "door");
  write_text(user / std::string("bad\xff.txt"), "x");
  write_text(user / "linked.txt", "two names");
  fs::create_hard_link(user / "linked.txt", user / "second-name.txt");

  struct Case {
    const char* name;
    fs::path path;
    std::string_view message;
  };
  // The NUL names pass explicit lengths, 9 + 1 + 4 = 14 and 9 + 1 = 10, because a string built
  // from the literal alone would stop at the NUL and give plain note.txt, which is accepted.
  const Case cases[] = {
      {"missing", user / "missing.txt", msg::notFound},
      {"empty path", fs::path(), msg::notFound},
      {"dangling link", user / "dangling", msg::notFound},
      {"link to a file", user / "link-to-file", msg::cantProtect},
      {"link to a folder", user / "link-to-folder", msg::winFolder},
      {"folder", user / "album", msg::winFolder},
      {"fifo", user / "fifo", msg::cantProtect},
      {"socket", user / "sock", msg::cantProtect},
      {"device", "/dev/null", msg::cantProtect},
      {"blob in the vault", files_dir(v.state.vault_dir) / "x.vq", msg::already},
      {"vault reached through ..", user / ".." / "vault" / "files" / "x.vq", msg::already},
      {"vault reached through a linked folder", user / "door" / "files" / "x.vq", msg::already},
      {"opened copy", v.state.temp_dir / "u" / "copy.txt", msg::already},
      {"name not UTF-8", user / std::string("bad\xff.txt"), msg::badName},
      // The system would read and delete "note.txt" for this name.
      {"NUL inside the name", fs::path(user.string() + std::string("/note.txt\0.png", 14)), msg::notFound},
      {"NUL at the end", fs::path(user.string() + std::string("/note.txt\0", 10)), msg::notFound},
      // The other name would keep the content readable after hiding.
      {"hard-linked file", user / "linked.txt", msg::cantProtect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = validate_source(v.open(), c.path);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.message);
  }

  auto ok = validate_source(v.open(), user / "note.txt");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->name, "note.txt");
  EXPECT_EQ(ok->size, 10u);
  // A sibling whose name starts like the vault's is not inside it.
  EXPECT_TRUE(validate_source(v.open(), v.dir / "vault-old" / "a.txt"));
}

TEST(HideFile, StoresVerifiedBlobIndexesItAndDeletesTheSource) {
  LibraryVault v;
  v.add_folder("f0000000000000000000000000000001", "Fotos");
  struct Case {
    const char* name;
    std::size_t size;
    std::uint64_t blob_size;
    std::optional<std::string> folder;
  };
  // An empty file still takes 27 bytes, and one of exactly a chunk takes 1,048,576 + 27 =
  // 1,048,603, so a full last chunk is not followed by an empty one. The repeated same.txt shows
  // that name and content may match while the ids differ; the first hide has deleted its source,
  // so the path is free again.
  const Case cases[] = {
      {"empty.txt", 0, 27, std::nullopt},
      {"exact.bin", kChunkSize, 1'048'603, "f0000000000000000000000000000001"},
      {"same.txt", 5, 5 + 27, std::nullopt},
      {"same.txt", 5, 5 + 27, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = v.dir / c.name;
    write_text(source, std::string(c.size, 'q'));
    ::chmod(source.c_str(), 0400);  // read-only files are hidden like any other
    const auto before = now_secs();
    auto view = hide_file(v.open(), source, c.folder);
    ASSERT_TRUE(view) << view.error();
    EXPECT_FALSE(fs::exists(source));

    const Entry& entry = v.index().entries.back();
    const auto json = nlohmann::ordered_json::parse(*view);
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    // ordered_json keeps the keys as parsed, whereas the default json type would sort them and
    // mask a change in their order.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "size", "added", "modified", "folder"}));
    EXPECT_EQ(json["id"], entry.id);
    EXPECT_EQ(json["name"], c.name);
    EXPECT_EQ(json["size"], c.size);
    EXPECT_GE(json["added"].get<std::uint64_t>(), before);
    EXPECT_EQ(json["folder"].is_null(), !c.folder);
    EXPECT_EQ(entry.key.size(), 44u);
    EXPECT_EQ(fs::file_size(blob_path(v.state.vault_dir, entry.id)), c.blob_size);

    // Opening the blob with the key and size taken from the index shows that the entry holds what
    // is needed to get the content back.
    auto key = decode_file_key(entry.key);
    ASSERT_TRUE(key);
    auto plain = read_blob_to_memory(v.state.vault_dir, entry.id, *key, entry.size);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->view(), std::string(c.size, 'q'));
  }
  EXPECT_EQ(v.on_disk(), v.snapshot());
  ASSERT_EQ(v.index().entries.size(), 4u);
  EXPECT_NE(v.index().entries[2].id, v.index().entries[3].id);
  EXPECT_EQ(files_in(v.state).size(), 4u) << "no partial file is left";
}

TEST(HideFile, KeepsTheModifiedTimeAndClampsTimesBefore1970) {
  LibraryVault v;
  // The second time is one day before 1970; cast to unsigned without clamping, it would become
  // 18,446,744,073,709,465,216 instead of 0.
  for (const std::int64_t seconds : {std::int64_t{1'600'000'000}, std::int64_t{-86'400}}) {
    const auto source = v.dir / "old.txt";
    write_text(source, "old");
    // Set after the write, which would otherwise move the modified time to now; the second element
    // is the modified time, the first the access time.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    ASSERT_TRUE(hide_file(v.open(), source, std::nullopt));
    EXPECT_EQ(v.index().entries.back().modified, seconds > 0 ? std::uint64_t(seconds) : 0u);
  }
}

// Each case makes one step fail for real; the source, the index (in memory and
// on disk) and the "files" folder must be as they were.
TEST(HideFile, EveryFailureLeavesSourceAndVaultAsTheyWere) {
  struct Case {
    const char* name;
    std::size_t size;
    std::function<void(LibraryVault&, const fs::path& source)> arrange;
    std::string_view message;
    bool needs_tmpfs = false;
    std::optional<std::string> folder = std::nullopt;
  };
  // Declared before the table because the lambdas hold it by reference: it is still null when they
  // are made, and each case that needs a disk gets a new one before its arrange runs.
  std::unique_ptr<test::SmallTmpfs> disk;
  const Case cases[] = {
      {"folder id unknown", 10, [](LibraryVault&, const fs::path&) {}, msg::targetGone, false,
       "f0000000000000000000000000000404"},
      {"a file where the files folder must be", 10,
       [](LibraryVault& v, const fs::path&) {
         fs::remove_all(files_dir(v.state.vault_dir));
         write_text(files_dir(v.state.vault_dir), "in the way");
       },
       msg::io},
      {"disk full, stream in the write buffer", 0,
       [&](LibraryVault& v, const fs::path&) {
         // Only the vault moves to the small disk; the source stays outside it. No index is saved
         // there, so on_disk() is empty both before and after.
         v.state.vault_dir = disk->path() / "vault";
         fs::create_directories(files_dir(v.state.vault_dir));
         disk->fill();
       },
       msg::writeFail, true},
      {"disk full, first chunk", 3 * kChunkSize,
       [&](LibraryVault& v, const fs::path&) {
         // Here the data outgrows the write buffer, so the full disk shows at a write during the
         // stream instead of at the end, hence a different message from the case above.
         v.state.vault_dir = disk->path() / "vault";
         fs::create_directories(files_dir(v.state.vault_dir));
         disk->fill();
       },
       msg::io, true},
      {"index cannot be saved", 10, [](LibraryVault& v, const fs::path&) { v.break_saving(); }, msg::io},
      {"source cannot be deleted", 10,
       [](LibraryVault&, const fs::path& source) {
         // An immutable file can be read but not unlinked, even by root, so the hide has to fail
         // at deleting.
         ASSERT_EQ(std::system(("chattr +i '" + source.string() + "'").c_str()), 0);
       },
       msg::cantRemove},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_tmpfs) {
      disk = std::make_unique<test::SmallTmpfs>();
      if (!disk->mounted()) {
        ADD_FAILURE() << "cannot mount a tmpfs here";
        continue;
      }
    }
    LibraryVault v;
    v.add_file("e0000000000000000000000000000001");
    fs::create_directories(files_dir(v.state.vault_dir));
    ASSERT_TRUE(save_index(*v.state.unlocked, v.state.vault_dir));
    const auto source = v.dir / "keep.txt";
    const std::string content(c.size, 'k');
    write_text(source, content);
    c.arrange(v, source);
    // Snapshots come after arrange, since arranging may itself replace the files folder or point
    // the vault at another disk.
    const std::string index_before = v.snapshot();
    const std::string disk_before = v.on_disk();
    const auto files_before = files_in(v.state);

    auto result = hide_file(v.open(), source, c.folder);
    // Runs for each case and before the ASSERT, whose early return would leave the source
    // immutable and its temporary folder impossible to delete.
    std::system(("chattr -i '" + source.string() + "' 2>/dev/null").c_str());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.message);
    EXPECT_EQ(read_text(source), content);
    EXPECT_EQ(v.snapshot(), index_before);
    EXPECT_EQ(v.on_disk(), disk_before);
    EXPECT_EQ(files_in(v.state), files_before);
    disk.reset();
  }
}

// Another program changes the source while it is being hidden: an editor
// saving a new version over it, a download still appending, a writer touching
// it in place, a second name made for it. The vault holds only what was read,
// so the path must not be deleted: the hide is undone and says why.
TEST(HideFile, ASourceChangedDuringTheHideIsKeptAndNothingIsStored) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& source)> change;
    std::string expected_content;  // what stands at the path afterwards
  };
  // 24 MiB keeps the hide reading long enough for the other thread to make its change.
  const std::string original(24 << 20, 'o');
  const Case cases[] = {
      {"new version renamed over it",
       [](const fs::path& source) {
         write_text(source.string() + ".new", "version 2");
         // The path now names another file, while a descriptor opened earlier still reads the old
         // one, so content read through it gives no sign of the change.
         fs::rename(source.string() + ".new", source);
       },
       "version 2"},
      {"appended to",
       [](const fs::path& source) {
         const int fd = ::open(source.c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(::write(fd, "tail", 4), 4);
         ::close(fd);
       },
       original + "tail"},
      {"rewritten in place, same size",
       [](const fs::path& source) {
         const int fd = ::open(source.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
         ::close(fd);
         // The size stays the same, so the file's times have to give the write away; a modified
         // time set explicitly does not depend on how finely the file system stamps them.
         const struct timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
         ::utimensat(AT_FDCWD, source.c_str(), later, 0);
       },
       "X" + original.substr(1)},
      {"given a second name", [](const fs::path& source) { fs::create_hard_link(source, source.string() + ".link"); },
       original},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryVault v;
    v.add_file("e0000000000000000000000000000001");
    fs::create_directories(files_dir(v.state.vault_dir));
    ASSERT_TRUE(save_index(*v.state.unlocked, v.state.vault_dir));
    const auto source = v.dir / "draft.doc";
    write_text(source, original);
    const std::string index_before = v.snapshot();
    const std::string disk_before = v.on_disk();
    const auto files_before = files_in(v.state);

    // The partial blob appears once the source is open and being read: the
    // change lands after the hide took its first look and long before its last.
    std::atomic<bool> hide_returned = false;
    std::jthread changer([&] {
      const auto files = files_dir(v.state.vault_dir);
      // The flag ends the polling if no .part file is ever seen; without it the join below could
      // wait for ever.
      while (!hide_returned) {
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(files, ec))
          if (item.path().extension() == ".part") return c.change(source);
        std::this_thread::yield();
      }
    });
    auto result = hide_file(v.open(), source, std::nullopt);
    hide_returned = true;
    // The change must be over before the source is read back and the folder is listed.
    changer.join();

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), msg::sourceChanged);
    EXPECT_EQ(read_text(source), c.expected_content);
    EXPECT_EQ(v.snapshot(), index_before);
    EXPECT_EQ(v.on_disk(), disk_before);
    EXPECT_EQ(files_in(v.state), files_before);
  }
}

}  // namespace
}  // namespace mv::library
