#pragma once
// What the crash tests of a key file share: a small vault to copy for every
// kill, the moments at which the runner is killed in the middle of a command
// (spread over how long that command took once, undisturbed), and which key
// opens the vault afterwards.
#include <chrono>
#include <cstdint>
#include <string>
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

// MV_CRASH_RUNS moments (24 when unset), evenly over `length` and a little past
// it, in an order shuffled by `seed`.
std::vector<std::chrono::microseconds> kill_moments(std::chrono::microseconds length, std::uint32_t seed);

// Which of two keys opens the vault in `runner` after a kill: `old_key` is
// tried first, then `new_key`; a vault neither opens is a test failure.
enum class KeyThatOpens { old_key, new_key, neither };
KeyThatOpens unlock_with_either(Runner& runner, const char* old_key, const char* new_key);

}  // namespace mv::test
