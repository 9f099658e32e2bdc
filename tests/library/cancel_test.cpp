// Cancelling hiding, restoring and opening a large file at many points: each
// stop leaves what a failure at that point leaves, and the vault stays whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "library/hide.h"
#include "library/layer.h"
#include "library/library_fixture.h"
#include "library/open.h"
#include "library/restore.h"
#include "library/watch.h"

namespace mv::library {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// Runs hiding, restoring and opening on a 64 MiB file with a Recorder whose watch raises a cancel
// counter at a chosen progress report. Each operation is stopped at ten points against one vault,
// and folder listings and, for hiding and restoring, the index in memory and on disk are compared
// with what stood before. An uncancelled run supplies the reports that expect_orderly checks; for
// hiding it has to come first, since the cancel points are taken from its number of reports.
constexpr std::size_t kLarge = 64 * 1024 * 1024;

// The fixed seed gives the same bytes on every run. Whole 8-byte words are filled, so a size that
// is not a multiple of 8 would end in up to seven zero bytes.
std::string random_content(std::size_t size) {
  std::mt19937_64 generator(20261215);
  std::string out(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = generator();
    std::memcpy(out.data() + i, &word, 8);
  }
  return out;
}

// Every report of one operation, and a cancel sent at the `at`-th (never when 0).
struct Recorder {
  std::atomic<std::uint64_t> cancels{0};
  std::size_t at = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;

  // The callback captures this Recorder and the watch is given its counter, so the Recorder has to
  // outlive the operation it watches.
  Watch watch() {
    return Watch(
        [this](std::uint64_t done, std::uint64_t total) {
          reports.emplace_back(done, total);
          // The report is stored before the comparison, so size() is its number counted from 1,
          // and 0 never matches.
          if (reports.size() == at) cancels.fetch_add(1);
        },
        cancels, std::chrono::milliseconds(0));
  }
};

// A repeated count is allowed, a falling one is not, and the last report must reach the total. The
// ASSERT keeps back() off an empty vector, but it leaves only this helper, not the calling test.
void expect_orderly(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& reports, std::uint64_t total) {
  ASSERT_FALSE(reports.empty());
  std::uint64_t before = 0;
  for (const auto& [done, of] : reports) {
    EXPECT_EQ(of, total);
    EXPECT_LE(done, total);
    EXPECT_GE(done, before);
    before = done;
  }
  EXPECT_EQ(reports.back().first, total);
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  // A folder that cannot be opened gives an empty set instead of an exception, so it looks the
  // same as an empty folder.
  for (const auto& item : fs::directory_iterator(folder, ignored)) names.insert(item.path().filename().string());
  return names;
}

// Ten points spread over a run of `reports` reports, its last one included.
std::vector<std::size_t> spread(std::size_t reports) {
  std::vector<std::size_t> points;
  // For 64 reports the points are 6, 12, 19, 25, 32, 38, 44, 51, 57 and 64. With fewer than ten,
  // the division can give 0, which a Recorder takes as no cancel at all; the lower bound of 1
  // prevents that.
  for (std::size_t i = 1; i <= 10; ++i) points.push_back(std::max<std::size_t>(1, reports * i / 10));
  return points;
}

void expect_restores_whole(test::LibraryVault& vault, const std::string& content) {
  // The ids are copied out first, so the loop does not walk the index while restore_file works on
  // the same vault.
  const auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& e : vault.index().entries) out.push_back(e.id);
    return out;
  }();
  for (const auto& id : ids) {
    const fs::path out = vault.dir / ("restored-" + id);
    ASSERT_TRUE(restore_file(vault.open(), id, out));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two 64 MiB strings.
    EXPECT_TRUE(read_text(out) == content) << id;
  }
}

TEST(Cancel, HidingStopsUntilTheBlobIsNamedAndLeavesSourceAndVaultAsTheyWere) {
  test::LibraryVault vault;
  const std::string content = random_content(kLarge);
  const fs::path source = vault.dir / "large.bin";

  // The whole run once, for its number of reports and their order.
  write_text(source, content);
  Recorder whole;
  ASSERT_TRUE(hide_file(vault.open(), source, std::nullopt, whole.watch()));
  expect_orderly(whole.reports, kLarge);

  for (const std::size_t at : spread(whole.reports.size())) {
    SCOPED_TRACE("cancel at report " + std::to_string(at) + " of " + std::to_string(whole.reports.size()));
    // Written afresh so that each round starts from the same source, whatever the run before did
    // to it.
    write_text(source, content);
    const auto files_before = names_in(files_dir(vault.state.vault_dir));
    const std::string index_before = vault.snapshot();
    Recorder recorder;
    recorder.at = at;
    const auto hidden = hide_file(vault.open(), source, std::nullopt, recorder.watch());
    // Every report comes before the blob takes its name, the last one too.
    ASSERT_FALSE(hidden);
    EXPECT_EQ(hidden.error(), msg::cancelled);
    EXPECT_TRUE(read_text(source) == content);
    EXPECT_EQ(names_in(files_dir(vault.state.vault_dir)), files_before);
    EXPECT_EQ(vault.snapshot(), index_before);
    // Memory and disk are checked separately, since an entry could be left in one and not the
    // other.
    EXPECT_EQ(vault.on_disk(), index_before);
  }
  // The uncancelled run at the top left an entry in the vault, and it must still restore in full
  // after ten stopped hides.
  expect_restores_whole(vault, content);
}

struct LargeFileVault : test::LibraryVault {
  std::string content = random_content(kLarge);
  std::string id;
  // A constructor cannot use ASSERT, which returns a value-less result, so a failed hide is only
  // recorded here. The id is that of the last entry, the one just added.
  LargeFileVault() {
    const fs::path source = dir / "large.bin";
    write_text(source, content);
    EXPECT_TRUE(hide_file(open(), source, std::nullopt));
    id = index().entries.back().id;
  }
};

TEST(Cancel, RestoringStopsUntilTheRenameAndLeavesNoTransientFile) {
  LargeFileVault vault;
  const fs::path out_dir = vault.dir / "out";
  fs::create_directory(out_dir);
  const fs::path dest = out_dir / "large.bin";
  // Worked out as 64 and not measured, so it has to match the real number of reports: a cancel
  // point beyond the last report would never fire and the restore would succeed.
  const std::size_t reports = kLarge / (1024 * 1024);  // one a chunk

  for (const std::size_t at : spread(reports)) {
    SCOPED_TRACE("cancel at report " + std::to_string(at));
    const std::string index_before = vault.snapshot();
    Recorder recorder;
    recorder.at = at;
    const auto restored = restore_file(vault.open(), vault.id, dest, recorder.watch());
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), msg::cancelled);
    // Neither the destination nor a partly written file under another name may remain.
    EXPECT_TRUE(names_in(out_dir).empty());
    EXPECT_EQ(vault.snapshot(), index_before);
    EXPECT_EQ(vault.on_disk(), index_before);
  }
  Recorder whole;
  ASSERT_TRUE(restore_file(vault.open(), vault.id, dest, whole.watch()));
  expect_orderly(whole.reports, kLarge);
  EXPECT_TRUE(read_text(dest) == vault.content);
}

TEST(Cancel, OpeningStopsBeforeTheLaunchAndRemovesItsCopy) {
  LargeFileVault vault;
  const std::size_t reports = kLarge / (1024 * 1024);
  std::vector<fs::path> launched;
  // Stands in for the desktop: it notes the path and reports success without starting a program.
  // The list is shared by all rounds, so one launch in a cancelled round also fails the later
  // checks.
  const FileLauncher launch = [&](const fs::path& copy) {
    launched.push_back(copy);
    return true;
  };

  for (const std::size_t at : spread(reports)) {
    SCOPED_TRACE("cancel at report " + std::to_string(at));
    const auto before = names_in(vault.state.temp_dir);
    Recorder recorder;
    recorder.at = at;
    const auto opened = open_file(vault.open(), vault.id, launch, recorder.watch());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), msg::cancelled);
    EXPECT_EQ(names_in(vault.state.temp_dir), before);
    EXPECT_TRUE(launched.empty());
  }
  Recorder whole;
  ASSERT_TRUE(open_file(vault.open(), vault.id, launch, whole.watch()));
  expect_orderly(whole.reports, kLarge);
  ASSERT_EQ(launched.size(), 1u);
  // The copy must still be there after open_file returns, as the launched program would read it
  // then.
  EXPECT_TRUE(read_text(launched[0]) == vault.content);
}

// A cancel reaches only the commands asked for before it.
TEST(Cancel, AWatchHearsOnlyTheCancelsAfterItBegan) {
  // Starting at 3 shows that a watch measures from the count it found: 3 is no cancel for it, 4
  // is. A watch begun at 4 is again not cancelled.
  std::atomic<std::uint64_t> cancels{3};
  Watch watch({}, cancels);
  EXPECT_FALSE(watch.cancelled());
  cancels.fetch_add(1);
  EXPECT_TRUE(watch.cancelled());
  EXPECT_FALSE(Watch({}, cancels).cancelled());
  EXPECT_FALSE(Watch().cancelled());
}

}  // namespace
}  // namespace mv::library
