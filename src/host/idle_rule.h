#pragma once
// When an open vault locks for want of use. Kept apart from the window's
// timer and events so that the rule itself can be tested.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

namespace mv::host {

using std::chrono::milliseconds;

// The choices the page offers; 0 is never.
inline constexpr int kIdleChoices[] = {0, 1, 5, 15, 60};
inline constexpr int kDefaultIdleMinutes = 5;

inline int idle_minutes(const nlohmann::json& value) {
  if (!value.is_number_integer()) return kDefaultIdleMinutes;
  const auto minutes = value.get<long long>();
  return std::ranges::find(kIdleChoices, minutes) != std::end(kIdleChoices) ? static_cast<int>(minutes)
                                                                            : kDefaultIdleMinutes;
}

struct IdleVerdict {
  bool lock = false;
  std::optional<milliseconds> look_again;  // none: the next event decides
};

// The clock is read again at least this often, so that time the machine
// spent asleep (which timers of the main loop do not count) is caught soon
// after it wakes.
inline constexpr milliseconds kLongestWait{10000};

// A page that runs commands one after another (hiding several files) sends
// the next a moment after the last one answered: that moment still counts as
// the command running.
inline constexpr milliseconds kFollowOn{2000};

// `limit` is the idle time (zero: never); `unused` how long since the last
// input; `busy` the commands still running and dialogs still open, and
// `since_busy` how long since the last of them ended. A command running is
// use: the vault waits for the last one to end, then locks if the time has
// passed by then.
inline IdleVerdict judge_idle(milliseconds limit, bool unlocked, int busy, milliseconds unused,
                              milliseconds since_busy) {
  if (!unlocked || limit <= milliseconds::zero()) return {};
  if (unused < limit) return {false, std::min(limit - unused, kLongestWait)};
  if (busy > 0) return {};
  if (since_busy < kFollowOn) return {false, kFollowOn - since_busy};
  return {true, std::nullopt};
}

}  // namespace mv::host
