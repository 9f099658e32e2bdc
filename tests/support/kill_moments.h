#pragma once
// Moments at which a crash test kills the runner in the middle of a command,
// spread over how long that command took once, undisturbed.
#include <chrono>
#include <cstdint>
#include <vector>

#include "support/runner.h"

namespace mv::test {

// MV_CRASH_RUNS moments (24 when unset), evenly over `length` and a little past
// it, in an order shuffled by `seed`.
std::vector<std::chrono::microseconds> kill_moments(std::chrono::microseconds length, std::uint32_t seed);

// Which of two keys opens the vault in `runner` after a kill: `old_key` is
// tried first, then `new_key`; a vault neither opens is a test failure.
enum class KeyThatOpens { old_key, new_key, neither };
KeyThatOpens unlock_with_either(Runner& runner, const char* old_key, const char* new_key);

}  // namespace mv::test
