#pragma once
// What the crash tests of a key file share: a small vault to copy for every
// kill, the moments at which the runner is killed in the middle of a command
// (spread over how long that command took once, undisturbed), and which key
// opens the vault afterwards.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::test {

// Hides a small file and one of three chunks with `runner`, whose home is `templ`.
void hide_two_files(Runner& runner, const TempDir& templ);

// How long `cmd` takes when nothing disturbs it, into `length`; it must
// succeed (a fatal failure otherwise, for ASSERT_NO_FATAL_FAILURE).
void time_of_call(Runner& runner, const std::string& cmd, const nlohmann::json& args,
                  std::chrono::microseconds& length);

// On a fresh copy of `templ`'s vault in `home`, a runner makes the `first`
// calls (each must succeed), is sent `cmd` and is killed `moment` later.
void kill_during(const TempDir& templ, const TempDir& home,
                 const std::vector<std::pair<std::string, nlohmann::json>>& first, const std::string& cmd,
                 const nlohmann::json& args, std::chrono::microseconds moment);

// The unlocked vault of `runner` lists `files` entries.
void expect_listed(Runner& runner, std::size_t files);

// MV_CRASH_RUNS moments (24 when unset), evenly over `length` and a little past
// it, in an order shuffled by `seed`.
std::vector<std::chrono::microseconds> kill_moments(std::chrono::microseconds length, std::uint32_t seed);

// Which of two keys opens the vault in `runner` after a kill: `old_key` is
// tried first, then `new_key`; a vault neither opens is a test failure.
enum class KeyThatOpens { old_key, new_key, neither };
KeyThatOpens unlock_with_either(Runner& runner, const char* old_key, const char* new_key);

}  // namespace mv::test
