// When the window locks an open vault for want of use.
#include <gtest/gtest.h>

#include "host/idle_rule.h"

namespace mv::host {
namespace {

using namespace std::chrono_literals;

// Tables for the rule that decides whether an unused vault locks now, is looked at again later, or
// is left alone, and for the minutes the page may choose. Each row feeds judge_idle the limit, the
// vault's state, the number of running commands and two elapsed times, and expects a lock, a delay
// or neither.
struct Case {
  const char* what;
  milliseconds limit;
  bool unlocked;
  int busy;
  milliseconds unused, since_busy;
  bool lock;
  std::optional<milliseconds> look_again;
};

// A delay is what remains of the limit: 5min less 5min - 3s gives 3s. With 60min and 1s unused the
// remainder is cut to kLongestWait. Once the limit has passed, kFollowOn must also have gone by
// since the last command.
TEST(IdleRule, LocksOnlyAnOpenVaultUnusedForTheWholeTimeWithNothingRunning) {
  const Case cases[] = {
      {"time passed, nothing running", 5min, true, 0, 5min, 1h, true, std::nullopt},
      {"long past", 1min, true, 0, 3h, 1h, true, std::nullopt},
      {"not yet: looks again when it is due", 5min, true, 0, 5min - 3s, 1h, false, 3s},
      {"far off: looks again soon, for time spent asleep", 60min, true, 0, 1s, 1h, false, kLongestWait},
      {"never", 0min, true, 0, 3h, 1h, false, std::nullopt},
      {"locked already", 5min, false, 0, 3h, 1h, false, std::nullopt},
      {"a hide still running", 5min, true, 1, 3h, 0s, false, std::nullopt},
      {"a dialog and a command open", 1min, true, 2, 3h, 0s, false, std::nullopt},
      {"input while a command runs: not yet", 5min, true, 1, 5min - 2s, 0s, false, 2s},
      {"the last command just ended: the page may send the next", 5min, true, 0, 3h, 500ms, false, kFollowOn - 500ms},
      {"the last command ended a moment ago", 5min, true, 0, 3h, kFollowOn, true, std::nullopt},
  };
  for (const Case& c : cases) {
    const IdleVerdict verdict = judge_idle(c.limit, c.unlocked, c.busy, c.unused, c.since_busy);
    EXPECT_EQ(verdict.lock, c.lock) << c.what;
    EXPECT_EQ(verdict.look_again, c.look_again) << c.what;
  }
}

// Nothing is rounded or converted: 1.5 and the string "15" both give the default, while 0 is a
// choice of its own.
TEST(IdleRule, OnlyTheOfferedChoicesAreTakenFromThePage) {
  const std::pair<nlohmann::json, int> cases[] = {
      {0, 0},
      {1, 1},
      {5, 5},
      {15, 15},
      {60, 60},
      {2, kDefaultIdleMinutes},
      {-1, kDefaultIdleMinutes},
      {1.5, kDefaultIdleMinutes},
      {"15", kDefaultIdleMinutes},
      {nullptr, kDefaultIdleMinutes},
  };
  for (const auto& [value, minutes] : cases) EXPECT_EQ(idle_minutes(value), minutes) << value.dump();
}

}  // namespace
}  // namespace mv::host
