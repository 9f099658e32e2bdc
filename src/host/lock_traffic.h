#pragma once
// When the page's web process is replaced after a lock. Kept apart from the
// bridge's messages and the window's views so that the rule itself can be tested.
namespace mv::host {

// The page's commands not yet answered, and what their answers told of the
// vault. Fed on the main thread, one answer at a time, as the page gets it.
struct LockTraffic {
  int in_flight = 0;
  bool unlocked = false;
  // A lock succeeded and its page is still to be replaced.
  bool locked = false;

  // One answer given: `locked_now` for a lock that succeeded, `unlocked_now`
  // for an unlock or a creation that did. True when the page must be replaced
  // now: a lock succeeded and nothing else is owed to the page, which must not
  // be torn down under answers it still waits for.
  bool settle(bool locked_now, bool unlocked_now) {
    --in_flight;
    if (unlocked_now) {
      unlocked = true;
      // The vault opened again after the lock, with a key this page sent while
      // the lock waited for other answers: the page is in use again, and so is
      // the key. Its process is replaced at the next lock.
      locked = false;
    }
    if (locked_now) {
      unlocked = false;
      locked = true;
    }
    if (!locked || in_flight != 0) return false;
    locked = false;
    return true;
  }
};

}  // namespace mv::host
