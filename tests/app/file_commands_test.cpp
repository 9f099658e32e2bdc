// Hiding, restoring and opening files as the page does it, through the headless runner.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/layer.h"
#include "base/messages.h"
#include "support/fake_desktop.h"
#include "support/fault_run.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kKey = "chave de teste longa";

void write_random_file(const fs::path& file, std::size_t size, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::vector<std::uint64_t> block(64 * 1024);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (std::size_t done = 0; done < size;) {
    for (auto& word : block) word = gen();
    const std::size_t n = std::min(size - done, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    done += n;
  }
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    if (fa.gcount() == 0) return true;
  }
}

json listed_files(test::Runner& runner) {
  const auto listing = runner.call("list_files");
  EXPECT_TRUE(listing.ok) << listing.message();
  return listing.value["files"];
}

TEST(FileCommands, HideListRestoreRoundTripsByteForByte) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  const std::size_t sizes[] = {0, 1 << 20, (1 << 20) + 1, 50 << 20};
  unsigned seed = 1;
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const auto source = home / ("file-" + std::to_string(size) + ".bin");
    const auto original = home / "original.bin";
    write_random_file(source, size, seed);
    write_random_file(original, size, seed++);

    const auto hidden = runner.call("hide_file", {{"path", source.string()}, {"folder", nullptr}});
    ASSERT_TRUE(hidden.ok) << hidden.message();
    EXPECT_EQ(hidden.value["size"], size);
    EXPECT_FALSE(fs::exists(source));
    const std::string id = hidden.value["id"];
    const json files = listed_files(runner);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], hidden.value);

    const auto dest = home / "restored" / source.filename();
    fs::create_directories(dest.parent_path());
    const auto restored = runner.call("restore_file", {{"id", id}, {"dest", dest.string()}});
    ASSERT_TRUE(restored.ok) << restored.message();
    EXPECT_TRUE(same_bytes(dest, original));
    EXPECT_TRUE(listed_files(runner).empty());
    EXPECT_TRUE(fs::is_empty(runner.vault_dir() / "files"));
  }
}

TEST(FileCommands, InspectPathReportsNameAndSizeAndChangesNothing) {
  test::TempDir home;
  test::Runner runner(home.path());
  test::write_text(home / "ten bytes.txt", "0123456789");
  EXPECT_EQ(runner.call("inspect_path", {{"path", (home / "ten bytes.txt").string()}}).message(), msg::locked);
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  const std::string line =
      runner.raw(json{{"cmd", "inspect_path"}, {"args", {{"path", (home / "ten bytes.txt").string()}}}}.dump());
  EXPECT_EQ(line, R"({"ok":{"name":"ten bytes.txt","size":10}})");
  EXPECT_EQ(test::read_text(home / "ten bytes.txt"), "0123456789");
  EXPECT_TRUE(listed_files(runner).empty());
  EXPECT_EQ(runner.call("hide_file", {{"path", home.path().string()}}).message(), msg::winFolder);
}

TEST(FileCommands, OpenHandsACopyToTheDesktopsDefaultProgram) {
  test::FakeDesktop desktop;
  desktop.register_default("text/plain");
  test::TempDir home;
  test::Runner runner(home.path(), desktop.env());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  test::write_text(home / "note.txt", "hello from the vault\n");
  const auto hidden = runner.call("hide_file", {{"path", (home / "note.txt").string()}});
  ASSERT_TRUE(hidden.ok) << hidden.message();

  const auto opened = runner.call("open_file", {{"id", hidden.value["id"]}});
  ASSERT_TRUE(opened.ok) << opened.message();
  std::string handed = desktop.wait_for_record();
  ASSERT_FALSE(handed.empty());
  handed.pop_back();  // the newline
  if (handed.starts_with("file://")) handed.erase(0, 7);
  const fs::path copy(handed);
  EXPECT_EQ(copy.filename(), "note.txt");
  EXPECT_EQ(copy.parent_path().parent_path(), runner.temp_dir());
  EXPECT_EQ(test::read_text(copy), "hello from the vault\n");

  ASSERT_TRUE(runner.call("lock").ok);
  EXPECT_FALSE(fs::exists(runner.temp_dir()));
}

// Every file-system step of hiding made to fail once: the command fails with a
// catalogue message, and the source and the vault are as they were.
TEST(FileFaults, EveryFailedStepOfHidingLeavesSourceAndVault) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  const std::string content(3 * 1024 * 1024 + 5, 's');
  long points = 0;
  for (long at = 1;; ++at) {
    test::TempDir home;
    {
      test::Runner setup(home.path());
      ASSERT_TRUE(setup.call("create_vault", {{"key", kKey}}).ok);
    }
    const auto source = home / "source.bin";
    test::write_text(source, content);
    const auto run = test::run_with_fault(home.path(), at,
                                          {{"unlock", {{"key", kKey}}}, {"hide_file", {{"path", source.string()}}}});
    ASSERT_TRUE(run.answers[0].ok) << "unlocking writes nothing";
    if (!run.fault_hit) {
      EXPECT_TRUE(run.answers[1].ok) << "with no failure the file is hidden";
      break;
    }
    ++points;
    SCOPED_TRACE(testing::Message() << "failing " << run.failed.step << " " << run.failed.path);
    ASSERT_FALSE(run.answers[1].ok);
    EXPECT_TRUE(test::is_catalogue_message(run.answers[1].message())) << run.answers[1].message();
    EXPECT_EQ(test::read_text(source), content);

    test::Runner after(home.path());
    ASSERT_TRUE(after.call("unlock", {{"key", kKey}}).ok);
    EXPECT_TRUE(listed_files(after).empty());
    EXPECT_TRUE(fs::is_empty(after.vault_dir() / "files"));
  }
  EXPECT_GE(points, 8);
}

// Hiding takes the digest, and reading a blob decrypts, on a second thread.
// When the process may start no more threads, the file is still hidden whole
// and restores byte for byte.
TEST(FileFaults, HidingAndRestoringWorkWhenNoThreadCanStart) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  test::TempDir home;
  {
    test::Runner setup(home.path());
    ASSERT_TRUE(setup.call("create_vault", {{"key", kKey}}).ok);
  }
  const auto source = home / "source.bin";
  const auto original = home / "original.bin";
  write_random_file(original, 3 * 1024 * 1024 + 5, 11);
  fs::copy_file(original, source);
  fs::create_directories(home / "out");
  const auto dest = home / "out" / "source.bin";

  // Threads are refused from the moment the partial blob is created, for the
  // rest of the process: the restore after the hide runs without them too,
  // from the moment its file is created in the destination folder.
  const auto run =
      test::run_with_fault(home.path(), 0, {{"unlock", {{"key", kKey}}}, {"hide_file", {{"path", source.string()}}}},
                           {{"MV_FAULT_NO_THREADS_AFTER", ".part"}});
  ASSERT_TRUE(run.answers[1].ok) << run.answers[1].message();
  EXPECT_GE(run.threads_refused, 1) << "the hide must have asked for a thread and been refused";
  EXPECT_FALSE(fs::exists(source));
  const std::string id = run.answers[1].value["id"];
  EXPECT_EQ(run.answers[1].value["size"], 3 * 1024 * 1024 + 5);

  const auto restore = test::run_with_fault(
      home.path(), 0, {{"unlock", {{"key", kKey}}}, {"restore_file", {{"id", id}, {"dest", dest.string()}}}},
      {{"MV_FAULT_NO_THREADS_AFTER", (home / "out").string()}});
  ASSERT_TRUE(restore.answers[1].ok) << restore.answers[1].message();
  EXPECT_GE(restore.threads_refused, 1) << "the restore must have asked for a thread and been refused";
  EXPECT_TRUE(same_bytes(original, dest));
}

// Every file-system step of restoring made to fail once: either a message with
// nothing new beside the destination and the file still in the vault, or null
// with the file at the destination (and still in the vault if the index could
// not be saved). The file is never lost and no transient file stays. Every way
// of writing the plaintext is tried: a file with no name, named once complete
// (with the destination's own name when that is free, with a transient one
// renamed over a file being replaced), and, as on a file system without such
// files, a file under its transient name.
TEST(FileFaults, EveryFailedStepOfRestoringKeepsTheFileSomewhere) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
  const std::string content(1024 * 1024 + 9, 'r');
  const std::string replaced = "the file it replaces";
  struct Mode {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    bool replacing;         // a file has the destination's name before
    const char* name_step;  // the step that first names the plaintext
    const char* name_ends;  // and how that name ends
  };
  const Mode modes[] = {
      {"unnamed until complete", {}, false, "link", "out/doc.bin"},
      {"unnamed until complete, replacing a file", {}, true, "link", ".vqpart"},
      {"no unnamed files", {{"MV_FAULT_NO_TMPFILE", "1"}}, false, "open", ".vqpart"},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.what);
    long points = 0;
    bool naming_seen = false;
    for (long at = 1;; ++at) {
      test::TempDir home;
      std::string id;
      {
        test::Runner setup(home.path());
        ASSERT_TRUE(setup.call("create_vault", {{"key", kKey}}).ok);
        test::write_text(home / "doc.bin", content);
        const auto hidden = setup.call("hide_file", {{"path", (home / "doc.bin").string()}});
        ASSERT_TRUE(hidden.ok);
        id = hidden.value["id"];
      }
      fs::create_directories(home / "out");
      const auto dest = home / "out" / "doc.bin";
      if (mode.replacing) test::write_text(dest, replaced);
      const auto run = test::run_with_fault(
          home.path(), at, {{"unlock", {{"key", kKey}}}, {"restore_file", {{"id", id}, {"dest", dest.string()}}}},
          mode.env);
      for (const auto& point : run.steps)
        if (point.step == mode.name_step && point.path.ends_with(mode.name_ends)) naming_seen = true;
      if (!run.fault_hit) {
        EXPECT_TRUE(run.answers[1].ok);
        break;
      }
      ++points;
      SCOPED_TRACE(testing::Message() << "failing " << run.failed.step << " " << run.failed.path);
      const auto& answer = run.answers[1];
      std::vector<std::string> beside;
      for (const auto& item : fs::directory_iterator(home / "out")) beside.push_back(item.path().filename());
      test::Runner after(home.path());
      ASSERT_TRUE(after.call("unlock", {{"key", kKey}}).ok);
      const bool in_vault = listed_files(after).size() == 1;
      const bool blob_kept = fs::exists(after.vault_dir() / "files" / (id + ".vq"));
      if (answer.ok) {
        EXPECT_EQ(beside, std::vector<std::string>{"doc.bin"});
        EXPECT_EQ(test::read_text(dest), content);
        if (in_vault) {
          EXPECT_TRUE(blob_kept);
        }
      } else {
        EXPECT_TRUE(test::is_catalogue_message(answer.message())) << answer.message();
        if (mode.replacing) {
          EXPECT_EQ(beside, std::vector<std::string>{"doc.bin"});
          EXPECT_EQ(test::read_text(dest), replaced) << "the file it would have replaced is untouched";
        } else {
          EXPECT_TRUE(beside.empty()) << beside.front();
        }
        EXPECT_TRUE(in_vault);
        EXPECT_TRUE(blob_kept);
      }
    }
    EXPECT_GE(points, 4);
    EXPECT_TRUE(naming_seen) << "the plaintext is named by the step of this way of writing";
  }
}

}  // namespace
}  // namespace mv::app
