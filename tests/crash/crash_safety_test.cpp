// Kills the command runner with SIGKILL at random moments while it changes the
// vault, then opens the vault again and checks that nothing was lost.
// MV_CRASH_RUNS sets the number of kills per scenario (default below).
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kKey = "crash test key";

int runs_per_scenario(int fallback) {
  const char* value = std::getenv("MV_CRASH_RUNS");
  return value ? std::max(1, std::atoi(value)) : fallback;
}

// Kill moments spread evenly over the calibrated length of the operation, with
// a little past its end, and shuffled.
std::vector<std::chrono::microseconds> kill_moments(std::chrono::microseconds length, int runs, std::mt19937& rng) {
  std::vector<std::chrono::microseconds> moments;
  const auto span = length * 6 / 5 + std::chrono::microseconds(200);
  for (int i = 0; i < runs; ++i) moments.push_back(span * i / runs);
  std::shuffle(moments.begin(), moments.end(), rng);
  return moments;
}

std::chrono::microseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

// The folder tree of a listing: every parent exists and there are no cycles.
void expect_consistent_tree(const nlohmann::json& listing) {
  std::map<std::string, std::optional<std::string>> parent;
  for (const auto& f : listing["folders"])
    parent[f["id"]] = f["parent"].is_null() ? std::nullopt : std::optional<std::string>(f["parent"]);
  for (const auto& [id, up] : parent) {
    auto at = up;
    std::size_t steps = 0;
    while (at) {
      ASSERT_TRUE(parent.contains(*at)) << "folder " << id << " has a missing ancestor";
      at = parent[*at];
      ASSERT_LT(++steps, parent.size() + 1) << "cycle through " << id;
    }
  }
  for (const auto& file : listing["files"]) {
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
      EXPECT_TRUE(after.call("create_vault", {{"key", kKey}}).ok) << "creation can be retried";
    } else {
      ++created;
      ASSERT_EQ(status, "locked");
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
      if (i % 2 == 0) parent = ids.back();
    }
  }
  // One batch of changes, many saves: the kill lands between or inside them.
  auto send_batch = [&](test::Runner& runner) {
    runner.send("create_folder", {{"name", "nova"}, {"parent", ids[0]}});
    runner.send("rename_folder", {{"id", ids[1]}, {"name", "renomeada"}});
    runner.send("move_items", {{"files", nlohmann::json::array()}, {"folders", {ids[5]}}, {"target", nullptr}});
    runner.send("delete_folder", {{"id", ids[3]}});
    runner.send("move_items", {{"files", nlohmann::json::array()}, {"folders", {ids[1]}}, {"target", ids[4]}});
    runner.send("status");
  };
  std::chrono::microseconds length{};
  {
    test::TempDir home;
    std::filesystem::copy(templ.path() / "data", home / "data", std::filesystem::copy_options::recursive);
    test::Runner runner(home.path());
    ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
    const auto start = Clock::now();
    send_batch(runner);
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
    EXPECT_GE(listing.value["folders"].size(), 5u);
    expect_consistent_tree(listing.value);
  }
}

}  // namespace
}  // namespace mv
