// When the page's web process is replaced after a lock: only once every answer
// it waits for is given, and not when the vault opened again meanwhile.
#include <gtest/gtest.h>

#include <vector>

#include "host/lock_traffic.h"

namespace mv::host {
namespace {

// `send` is a command the page sends after the first answer (the key typed
// while the lock waited goes out once the lock's answer came); the others are
// answers, each to a command sent before or by a `send`.
enum class Step { send, other, lock_ok, lock_failed, unlock_ok, unlock_failed };

struct Case {
  const char* what;
  int sent_before;
  std::vector<Step> steps;
  std::vector<bool> replace;  // after each answer
  bool unlocked;              // at the end
};

TEST(LockTraffic, ReplacesThePageOnceNothingIsOwedUnlessTheVaultOpenedAgain) {
  using enum Step;
  const Case cases[] = {
      {"a lock alone", 1, {lock_ok}, {true}, false},
      {"a failed lock", 1, {lock_failed}, {false}, false},
      {"answers owed after the lock: replaced after the last", 3, {lock_ok, other, other}, {false, false, true}, false},
      {"answers given before the lock", 3, {other, other, lock_ok}, {false, false, true}, false},
      {"unlocked again while an answer was owed", 2, {lock_ok, send, unlock_ok, other}, {false, false, false}, true},
      {"unlocked again, the owed answer first", 2, {lock_ok, send, other, unlock_ok}, {false, false, false}, true},
      {"a wrong key after the lock", 2, {lock_ok, send, unlock_failed, other}, {false, false, true}, false},
      {"an unlock, then a lock from the host", 2, {unlock_ok, lock_ok}, {false, true}, false},
  };
  for (const auto& c : cases) {
    LockTraffic traffic;
    traffic.in_flight = c.sent_before;
    std::vector<bool> replaced;
    for (const Step step : c.steps) {
      if (step == send)
        ++traffic.in_flight;
      else
        replaced.push_back(traffic.settle(step == lock_ok, step == unlock_ok));
    }
    EXPECT_EQ(replaced, c.replace) << c.what;
    EXPECT_EQ(traffic.unlocked, c.unlocked) << c.what;
    EXPECT_EQ(traffic.in_flight, 0) << c.what;
  }
}

}  // namespace
}  // namespace mv::host
