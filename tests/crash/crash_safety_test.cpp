// Kills the command runner with SIGKILL at random moments while it changes the
// vault, then opens the vault again and checks that nothing was lost.
// MV_CRASH_RUNS sets the number of kills per scenario (default below);
// MV_CRASH_RESTORE_RUNS that of the restore kills that look for plaintext left.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "app/layer.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kKey = "crash test key";

int runs_from(const char* variable, int fallback) {
  const char* value = std::getenv(variable);
  // A value that is not a number, zero or a negative one counts as 1, so no scenario passes
  // without a single kill.
  return value ? std::max(1, std::atoi(value)) : fallback;
}

// When the variable is set, its value replaces the fallback of each scenario that calls this.
int runs_per_scenario(int fallback) { return runs_from("MV_CRASH_RUNS", fallback); }

// Kill moments spread evenly over the calibrated length of the operation, with
// a little past its end, and shuffled.
std::vector<std::chrono::microseconds> kill_moments(std::chrono::microseconds length, int runs, std::mt19937& rng) {
  std::vector<std::chrono::microseconds> moments;
  // With a length of 10000 us and 40 runs the span is 12200 us and the moments are 305 us apart,
  // from 0 to 11895 us.
  const auto span = length * 6 / 5 + std::chrono::microseconds(200);
  // Multiplying before dividing keeps the rounding below one microsecond for each moment; dividing
  // first would add it up over the runs.
  for (int i = 0; i < runs; ++i) moments.push_back(span * i / runs);
  std::shuffle(moments.begin(), moments.end(), rng);
  return moments;
}

std::chrono::microseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

// The folder tree of a listing: every parent exists and there are no cycles.
void expect_consistent_tree(const nlohmann::json& listing) {
  // Maps each folder's id to its parent's id, with no value for a folder at the top.
  std::map<std::string, std::optional<std::string>> parent;
  for (const auto& f : listing["folders"])
    parent[f["id"]] = f["parent"].is_null() ? std::nullopt : std::optional<std::string>(f["parent"]);
  for (const auto& [id, up] : parent) {
    auto at = up;
    std::size_t steps = 0;
    while (at) {
      // Must come before the lookup below, because operator[] would quietly add a missing folder
      // as one at the top and hide the fault.
      ASSERT_TRUE(parent.contains(*at)) << "folder " << id << " has a missing ancestor";
      at = parent[*at];
      // In a sound tree of n folders no folder has more than n - 1 ancestors. With six folders the
      // seventh step fails, so a cycle ends the walk instead of looping forever.
      ASSERT_LT(++steps, parent.size() + 1) << "cycle through " << id;
    }
  }
  for (const auto& file : listing["files"]) {
    // A file without a folder lies at the top; any other must name a folder of the same listing.
    if (!file["folder"].is_null()) {
      EXPECT_TRUE(parent.contains(file["folder"])) << file.dump();
    }
  }
}

TEST(CrashSafety, CreateVaultKilledAnywhere) {
  std::mt19937 rng(1234);
  // Calibrate.
  std::chrono::microseconds length{};
  {
    test::TempDir home;
    test::Runner runner(home.path());
    // The answered status call keeps the runner's start-up out of the measured time; the killed
    // runs below do the same, so their moments count from the same point.
    ASSERT_TRUE(runner.call("status").ok);
    const auto start = Clock::now();
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    length = since(start);
  }
  int created = 0, none = 0;
  for (const auto moment : kill_moments(length, runs_per_scenario(40), rng)) {
    test::TempDir home;
    {
      test::Runner runner(home.path());
      ASSERT_TRUE(runner.call("status").ok);
      runner.send("create_vault", {{"key", kKey}});
      std::this_thread::sleep_for(moment);
      runner.kill();
    }
    test::Runner after(home.path());
    const auto status = after.call("status").value;
    if (status == "none") {
      ++none;
      // Whatever the killed creation left behind must not stand in the way of a second attempt.
      EXPECT_TRUE(after.call("create_vault", {{"key", kKey}}).ok) << "creation can be retried";
    } else {
      ++created;
      ASSERT_EQ(status, "locked");
      // A vault that reports "locked" must also open with the key, so a kill may not leave one
      // that merely looks created.
      const auto unlocked = after.call("unlock", {{"key", kKey}});
      EXPECT_TRUE(unlocked.ok) << "a header exists only beside its index: " << unlocked.message();
    }
  }
  RecordProperty("created", created);
  RecordProperty("none", none);
}

TEST(CrashSafety, FolderChangesAndMovesKilledAnywhere) {
  std::mt19937 rng(99);
  // A template vault with a small tree, copied for every run.
  test::TempDir templ;
  std::vector<std::string> ids;
  {
    test::Runner runner(templ.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    std::optional<std::string> parent;
    for (int i = 0; i < 6; ++i) {
      const auto made = runner.call("create_folder", {{"name", "pasta " + std::to_string(i)},
                                                      {"parent", parent ? nlohmann::json(*parent) : nullptr}});
      ASSERT_TRUE(made.ok);
      ids.push_back(made.value["id"]);
      // Every second folder becomes the parent of the next ones: 0 is at the top, 1 and 2 lie in
      // 0, 3 and 4 in 2, and 5 in 4.
      if (i % 2 == 0) parent = ids.back();
    }
  }
  // One batch of changes, many saves: the kill lands between or inside them.
  auto send_batch = [&](test::Runner& runner) {
    // The steps touch different parts of that tree: a new folder in 0, a new name for 1, 5 moved
    // to the top, 3 deleted, and 1 moved from 0 into 4. Each intermediate state is itself a sound
    // tree, so the check afterwards holds wherever the kill lands.
    runner.send("create_folder", {{"name", "nova"}, {"parent", ids[0]}});
    runner.send("rename_folder", {{"id", ids[1]}, {"name", "renomeada"}});
    runner.send("move_items", {{"files", nlohmann::json::array()}, {"folders", {ids[5]}}, {"target", nullptr}});
    runner.send("delete_folder", {{"id", ids[3]}});
    runner.send("move_items", {{"files", nlohmann::json::array()}, {"folders", {ids[1]}}, {"target", ids[4]}});
    // Changes nothing; it closes the batch with one more answer to wait for.
    runner.send("status");
  };
  std::chrono::microseconds length{};
  {
    test::TempDir home;
    // Only the data directory is copied, so the new runner gets the vault without the rest of the
    // template's home.
    std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
    test::Runner runner(home.path());
    ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
    const auto start = Clock::now();
    send_batch(runner);
    // One answer line for each of the six requests; reading them all is what makes the time cover
    // the whole batch.
    for (int i = 0; i < 6; ++i) ASSERT_FALSE(runner.next_line().empty());
    length = since(start);
  }
  for (const auto moment : kill_moments(length, runs_per_scenario(40), rng)) {
    test::TempDir home;
    std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
    {
      test::Runner runner(home.path());
      ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
      send_batch(runner);
      std::this_thread::sleep_for(moment);
      runner.kill();
    }
    test::Runner after(home.path());
    const auto unlocked = after.call("unlock", {{"key", kKey}});
    ASSERT_TRUE(unlocked.ok) << "the index always opens: " << unlocked.message();
    const auto listing = after.call("list_files");
    ASSERT_TRUE(listing.ok);
    // Six folders were there and the batch deletes just one, so fewer than five would mean that a
    // folder was lost.
    EXPECT_GE(listing.value["folders"].size(), 5u);
    // The listing may show any stage of the batch, so its shape is checked rather than its exact
    // content.
    expect_consistent_tree(listing.value);
  }
}

std::string pseudo_random_bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::mt19937 rng(seed);
  // Each 32-bit word gives four bytes, lowest first. The inner bound cuts the last word short: a
  // size of 5 takes four bytes of the first word and one of the second.
  for (std::size_t i = 0; i < size; i += 4) {
    const auto word = rng();
    for (std::size_t k = 0; k < 4 && i + k < size; ++k) bytes[i + k] = static_cast<char>(word >> (8 * k));
  }
  return bytes;
}

// The protected file of that name, restored to a scratch path; nothing if it is
// not listed.
std::optional<std::string> restored_copy(test::Runner& runner, const std::string& name,
                                         const std::filesystem::path& scratch) {
  const auto listing = runner.call("list_files");
  for (const auto& file : listing.value["files"]) {
    if (file["name"] != name) continue;
    const auto restored = runner.call("restore_file", {{"id", file["id"]}, {"dest", scratch.string()}});
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(restored.ok) << "a listed file is restorable: " << restored.message();
    return test::read_text(scratch);
  }
  return std::nullopt;
}

TEST(CrashSafety, HidingKilledAnywhereLosesNothing) {
  std::mt19937 rng(7);
  test::TempDir templ;
  {
    test::Runner runner(templ.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  }
  // Covers an empty file, a single byte, exactly 1 MiB, one byte more, and two larger sizes whose
  // hiding takes longer.
  const std::size_t sizes[] = {
      0, 1, std::size_t{1} << 20, (std::size_t{1} << 20) + 1, std::size_t{8} << 20, std::size_t{64} << 20};
  // The kills are shared among the six sizes: 80 / 6 gives 13 each, 78 in all. A setting below 6
  // would divide to 0, so each size gets at least one.
  const int runs = std::max(1, runs_per_scenario(80) / static_cast<int>(std::size(sizes)));
  int kept = 0, protected_ = 0;
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(testing::Message() << size << " bytes");
    const std::string content = pseudo_random_bytes(size, static_cast<unsigned>(size));
    // Measured anew for each size, since moments calibrated on a small file would all fall at the
    // very start of a large one.
    std::chrono::microseconds length{};
    {
      test::TempDir home;
      std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
      // The source lies in the home but outside the data directory, so it is a file of its own
      // beside the vault.
      test::write_text(home / "secret.bin", content);
      test::Runner runner(home.path());
      ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
      const auto start = Clock::now();
      ASSERT_TRUE(runner.call("hide_file", {{"path", (home / "secret.bin").string()}, {"folder", nullptr}}).ok);
      length = since(start);
    }
    for (const auto moment : kill_moments(length, runs, rng)) {
      test::TempDir home;
      std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
      const auto source = home / "secret.bin";
      test::write_text(source, content);
      {
        test::Runner runner(home.path());
        ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
        runner.send("hide_file", {{"path", source.string()}, {"folder", nullptr}});
        std::this_thread::sleep_for(moment);
        runner.kill();
      }
      test::Runner after(home.path());
      ASSERT_TRUE(after.call("unlock", {{"key", kKey}}).ok) << "the index always opens";
      // Looked up before the listed copy is restored, so that it tells only what the killed run
      // left.
      const bool still_there = std::filesystem::exists(source);
      if (still_there) {
        EXPECT_EQ(test::read_text(source), content) << "the source is untouched while it is kept";
        ++kept;
      }
      const auto copy = restored_copy(after, "secret.bin", home / "restored.bin");
      // Being listed is a promise of the complete content, so a partly stored file must not show
      // up in the listing.
      if (copy) {
        EXPECT_EQ(*copy, content) << "a listed file restores byte for byte";
        ++protected_;
      }
      // Both may be true, when the file is already listed but its source has not been removed yet;
      // only neither is a loss. The two tallies can therefore add up to more than the number of
      // kills.
      EXPECT_TRUE(still_there || copy) << "the file is lost after a kill at " << moment.count() << " us";
    }
  }
  RecordProperty("kept", kept);
  RecordProperty("protected", protected_);
}

// A vault (in templ/data) holding one hidden file, and how long restoring it
// takes when nothing stops it.
struct HiddenTemplate {
  test::TempDir templ;
  std::string id;
  std::chrono::microseconds restore_length{};
};

void hide_for_restores(HiddenTemplate& made, const std::string& name, const std::string& content) {
  {
    // The inner block ends this runner before the vault is copied below.
    test::Runner runner(made.templ.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    test::write_text(made.templ / name, content);
    const auto hidden = runner.call("hide_file", {{"path", (made.templ / name).string()}, {"folder", nullptr}});
    ASSERT_TRUE(hidden.ok) << hidden.message();
    made.id = hidden.value["id"];
  }
  // The timed restore runs on a copy, so the template still holds its file for each killed
  // restore.
  test::TempDir home;
  std::filesystem::copy(made.templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
  const auto start = Clock::now();
  ASSERT_TRUE(runner.call("restore_file", {{"id", made.id}, {"dest", (home / "out").string()}}).ok);
  // Results go into `made` because ASSERT needs a void function. A failed one only returns from
  // here, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
  made.restore_length = since(start);
}

// A fresh copy of the template's vault in `home`, whose restore to `dest` is
// killed after `moment`.
void kill_a_restore(const HiddenTemplate& made, const test::TempDir& home, const std::filesystem::path& dest,
                    std::chrono::microseconds moment) {
  std::filesystem::copy(made.templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
  // Made before the runner starts, so that the tests can list the directory even when the kill
  // comes before the restore has done anything.
  std::filesystem::create_directories(dest.parent_path());
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
  runner.send("restore_file", {{"id", made.id}, {"dest", dest.string()}});
  std::this_thread::sleep_for(moment);
  runner.kill();
}

TEST(CrashSafety, RestoringKilledAnywhereLosesNothing) {
  std::mt19937 rng(11);
  // The odd 123 bytes past 8 MiB make the file end away from any round block boundary.
  const std::string content = pseudo_random_bytes((std::size_t{8} << 20) + 123, 5);
  HiddenTemplate made;
  ASSERT_NO_FATAL_FAILURE(hide_for_restores(made, "photo.raw", content));
  for (const auto moment : kill_moments(made.restore_length, runs_per_scenario(60), rng)) {
    test::TempDir home;
    const auto dest = home / "dest" / "photo.raw";
    ASSERT_NO_FATAL_FAILURE(kill_a_restore(made, home, dest, moment));
    // Whatever stands at the destination is the whole file, never a part of it.
    const bool restored = std::filesystem::exists(dest);
    if (restored) {
      EXPECT_EQ(test::read_text(dest), content);
    }
    for (const auto& item : std::filesystem::directory_iterator(home / "dest")) {
      const auto name = item.path().filename().string();
      // Besides the finished file, only hidden leftovers ending in ".vqpart" are accepted in this
      // test; the next one accepts none at all.
      EXPECT_TRUE(name == "photo.raw" || (name.starts_with(".") && name.ends_with(".vqpart"))) << name;
    }
    // A new runner on the same home shows what the vault itself still holds after the kill.
    test::Runner after(home.path());
    ASSERT_TRUE(after.call("unlock", {{"key", kKey}}).ok) << "the index always opens";
    const auto copy = restored_copy(after, "photo.raw", home / "again.raw");
    if (copy) {
      EXPECT_EQ(*copy, content);
    }
    // The file may be at the destination, in the vault or in both; a kill between finishing the
    // one and updating the other must not leave it in neither.
    EXPECT_TRUE(restored || copy) << "the file is lost after a kill at " << moment.count() << " us";
  }
}

// A restore killed while it writes leaves no decrypted content beside the
// destination: until the file is complete and synced it has no name. The file
// is large enough that most kills land while it is being written.
TEST(CrashSafety, RestoreKilledAnywhereLeavesNoPlaintextBeside) {
  std::mt19937 rng(23);
  const std::string content = pseudo_random_bytes((std::size_t{40} << 20) + 7, 17);
  HiddenTemplate made;
  ASSERT_NO_FATAL_FAILURE(hide_for_restores(made, "film.bin", content));
  int restored = 0, kept = 0;
  // Has a variable of its own, so MV_CRASH_RUNS does not change the number of these kills.
  for (const auto moment : kill_moments(made.restore_length, runs_from("MV_CRASH_RESTORE_RUNS", 20), rng)) {
    test::TempDir home;
    const auto dest_dir = home / "dest";
    ASSERT_NO_FATAL_FAILURE(kill_a_restore(made, home, dest_dir / "film.bin", moment));
    for (const auto& item : std::filesystem::directory_iterator(dest_dir)) {
      const auto name = item.path().filename().string();
      if (name == "film.bin") {
        ++restored;
        // Compares the size alone; the bytes of a restored file are compared in the test above.
        EXPECT_EQ(item.file_size(), content.size()) << "only the whole file takes the destination";
        continue;
      }
      // Not fatal, so that each leftover of a run is reported by name and size, and the remaining
      // moments are still tried.
      ADD_FAILURE() << name << " (" << item.file_size() << " bytes of plaintext) left after a kill at "
                    << moment.count() << " us";
    }
    // Counts the runs without a file at the destination. The vault is not opened again here, so
    // this says nothing about its content. Together with `restored` it adds up to the number of
    // kills.
    if (!std::filesystem::exists(dest_dir / "film.bin")) ++kept;
  }
  RecordProperty("restored", restored);
  RecordProperty("kept", kept);
}

}  // namespace
}  // namespace mv::app
