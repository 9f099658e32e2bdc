/*
 * Provides the steps of a crash test: fill a template vault, time a command once, turn that time
 * into kill moments, then for each moment kill a runner working on a copy and see what the vault
 * still opens with. The template is copied for each kill, so no run sees the damage of the one
 * before. Helpers that return void use fatal assertions, which only leave the helper itself; the
 * calling test has to check for them.
 */
#include "support/crash_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>

#include "support/vault_copy.h"

namespace mv::test {

void hide_two_files(Runner& runner, const TempDir& templ) {
  write_text(templ / "a.txt", "first");
  write_text(templ / "b.txt", std::string(3 << 20, 'b'));
  for (const char* name : {"a.txt", "b.txt"}) {
    const auto hidden = runner.call("hide_file", {{"path", (templ / name).string()}});
    ASSERT_TRUE(hidden.ok) << name << ": " << hidden.message();
  }
}

void time_of_call(Runner& runner, const std::string& cmd, const nlohmann::json& args,
                  std::chrono::microseconds& length) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto answer = runner.call(cmd, args);
  length = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  ASSERT_TRUE(answer.ok) << cmd << ": " << answer.message();
}

void kill_during(const TempDir& templ, const TempDir& home,
                 const std::vector<std::pair<std::string, nlohmann::json>>& first, const std::string& cmd,
                 const nlohmann::json& args, std::chrono::microseconds moment) {
  copy_vault_data(templ, home);
  Runner runner(home.path());
  for (const auto& [name, call_args] : first) {
    const auto answer = runner.call(name, call_args);
    // A failed preparation returns before `cmd` is sent, so nothing is killed in that case.
    ASSERT_TRUE(answer.ok) << name << ": " << answer.message();
  }
  // The command is sent without waiting for its answer, so the pause below runs while the runner
  // works on it.
  runner.send(cmd, args);
  std::this_thread::sleep_for(moment);
  runner.kill();
}

void expect_listed(Runner& runner, std::size_t files) {
  const auto listing = runner.call("list_files");
  ASSERT_TRUE(listing.ok) << listing.message();
  EXPECT_EQ(listing.value["files"].size(), files);
}

std::vector<std::chrono::microseconds> kill_moments(std::chrono::microseconds length, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const char* runs_text = std::getenv("MV_CRASH_RUNS");
  // Text that is not a number makes atoi give 0; raising it to 1 keeps the division by `runs`
  // below valid.
  const int runs = runs_text ? std::max(1, std::atoi(runs_text)) : 24;
  std::vector<std::chrono::microseconds> moments;
  // A fifth more plus 200 µs covers runs slower than the timed one. A length of 1000 µs gives a
  // span of 1400 µs, and 24 runs give 0, 58, 116 and so on up to 1341 µs; the end of the span
  // itself is not reached.
  const auto span = length * 6 / 5 + std::chrono::microseconds(200);
  for (int i = 0; i < runs; ++i) moments.push_back(span * i / runs);
  std::shuffle(moments.begin(), moments.end(), rng);
  return moments;
}

KeyThatOpens unlock_with_either(Runner& runner, const char* old_key, const char* new_key) {
  // The old key being refused is a legitimate outcome, so it is not reported; only both keys
  // failing is.
  if (runner.call("unlock", {{"key", old_key}}).ok) return KeyThatOpens::old_key;
  const auto with_new = runner.call("unlock", {{"key", new_key}});
  EXPECT_TRUE(with_new.ok) << "neither key opens the vault: " << with_new.message();
  return with_new.ok ? KeyThatOpens::new_key : KeyThatOpens::neither;
}

}  // namespace mv::test
