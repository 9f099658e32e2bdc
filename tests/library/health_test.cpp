// The health check over vaults made in memory: a clean vault of many files
// shows nothing, progress is orderly, and a cancel stops it with nothing changed.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/messages.h"
#include "library/health.h"
#include "library/hide.h"
#include "library/layer.h"
#include "library/library_fixture.h"
#include "library/watch.h"

namespace mv::library {
namespace {

namespace fs = std::filesystem;

// Hiding deletes the source, so only the blob and its index entry remain. A failed ASSERT here
// returns from this helper alone; the calling test carries on.
void hide_text(test::LibraryVault& vault, const std::string& name, const std::string& content) {
  const fs::path source = vault.dir / name;
  test::write_text(source, content);
  ASSERT_TRUE(hide_file(vault.open(), source, std::nullopt));
}

TEST(Health, ACleanVaultOfAThousandFilesHasNoProblems) {
  test::LibraryVault vault;
  // Sizes run from 0 to 999 * 37 = 36,963 bytes, so file 0 covers the empty file and each blob
  // fits in a single chunk.
  for (int i = 0; i < 1000; ++i)
    hide_text(vault, "file " + std::to_string(i) + ".txt", std::string(i * 37, 'a' + i % 26));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  std::atomic<std::uint64_t> cancels{0};
  const auto report = check_vault(
      vault.open(), Watch([&](std::uint64_t done, std::uint64_t total) { reports.emplace_back(done, total); }, cancels,
                          std::chrono::milliseconds(0)));
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->checked, 1000u);
  for (const auto& p : report->problems) ADD_FAILURE() << problem_kind_name(p.kind) << " " << p.file;
  // Counted from the files on disk, not from the plain sizes: 18,481,500 bytes of content plus 27
  // bytes for each blob gives 18,508,500.
  std::uint64_t stored = 0;
  for (const auto& item : fs::directory_iterator(files_dir(vault.state.vault_dir))) stored += item.file_size();
  EXPECT_EQ(report->bytes, stored) << "every blob is read once, whole";
  ASSERT_FALSE(reports.empty());
  std::uint64_t before = 0;
  // The total has to be right from the first report on; the amount done may repeat but must not
  // fall back.
  for (const auto& [done, total] : reports) {
    EXPECT_EQ(total, stored);
    EXPECT_GE(done, before);
    before = done;
  }
  EXPECT_EQ(reports.back().first, stored);
}

TEST(Health, ACancelStopsTheCheckAndAnswersCancelled) {
  test::LibraryVault vault;
  // Three files of 20 MiB give the check enough to read that its second report should come with
  // work still left to cancel.
  for (int i = 0; i < 3; ++i) hide_text(vault, "large " + std::to_string(i), std::string(20 << 20, 'x'));
  test::write_text(files_dir(vault.state.vault_dir) / "stray.part", "left over");
  const auto before = vault.snapshot();
  std::atomic<std::uint64_t> cancels{0};
  int reports = 0;
  const auto report = check_vault(vault.open(), Watch(
                                                    [&](std::uint64_t, std::uint64_t) {
                                                      // Raises the counter from inside the check's own
                                                      // report, so the cancel lands mid-run; testing for
                                                      // exactly 2 raises it once even if more reports
                                                      // follow.
                                                      if (++reports == 2) cancels.fetch_add(1);
                                                    },
                                                    cancels, std::chrono::milliseconds(0)));
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), msg::cancelled);
  EXPECT_EQ(vault.snapshot(), before);
  EXPECT_TRUE(fs::exists(files_dir(vault.state.vault_dir) / "stray.part")) << "a check changes nothing";
}

// Each chunk is authenticated wherever it lies, on either thread: a flipped
// byte in any one of many chunks of many blobs is found in that blob alone.
TEST(Health, ADamagedChunkIsFoundInWhicheverBlobAndChunkItLies) {
  test::LibraryVault vault;
  for (int i = 0; i < 4; ++i) hide_text(vault, "blob " + std::to_string(i), std::string((3 << 20) + i, 'k'));
  const std::string pristine_dir = (vault.dir / "pristine").string();
  fs::copy(files_dir(vault.state.vault_dir), pristine_dir);
  for (std::size_t entry = 0; entry < 4; ++entry) {
    // The header and a full first chunk end at 1,048,603, so the second offset falls 13 bytes into
    // the second chunk. The third, 3,145,728, lies near the end of the third chunk, because the
    // header and tags push that end a little further out. Even the smallest blob is longer than
    // that, so each offset is a valid index.
    for (const std::uint64_t offset : {std::uint64_t{11}, std::uint64_t{(1 << 20) + 40}, std::uint64_t{3 << 20}}) {
      SCOPED_TRACE(testing::Message() << "entry " << entry << " offset " << offset);
      const std::string id = vault.index().entries[entry].id;
      const fs::path blob = blob_path(vault.state.vault_dir, id);
      fs::copy_file(fs::path(pristine_dir) / blob.filename(), blob, fs::copy_options::overwrite_existing);
      std::string bytes = test::read_text(blob);
      bytes[offset] = static_cast<char>(bytes[offset] ^ 0x20);
      test::write_text(blob, bytes);
      const auto report = check_vault(vault.open());
      ASSERT_TRUE(report);
      ASSERT_EQ(report->problems.size(), 1u);
      EXPECT_EQ(report->problems[0].kind, ProblemKind::damaged);
      EXPECT_EQ(report->problems[0].id, id);
      // The next entry's round restores only its own blob, so a flip left here would make it find
      // two problems instead of one.
      fs::copy_file(fs::path(pristine_dir) / blob.filename(), blob, fs::copy_options::overwrite_existing);
    }
  }
}

}  // namespace
}  // namespace mv::library
