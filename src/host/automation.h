#pragma once
// Remote control of the window by WebDriver, for the end-to-end tests. Only a
// build configured with MARROWVALE_AUTOMATION=ON (scripts/e2e's own) has it,
// and only when MARROWVALE_AUTOMATION=1: WebDriver's inspector port has no
// authentication, so the window users run can never be driven remotely.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "host/layer.h"

namespace mv::host {

inline bool automation_requested() {
#ifdef MARROWVALE_AUTOMATION_BUILD
  const char* value = std::getenv("MARROWVALE_AUTOMATION");
  return value != nullptr && std::strcmp(value, "1") == 0;
#else
  return false;
#endif
}

// How long one minute of the idle time lasts. The end-to-end tests shorten it
// with MARROWVALE_TEST_MINUTE_MS (milliseconds); the window users run always
// counts real minutes.
inline std::chrono::milliseconds idle_minute() {
#ifdef MARROWVALE_AUTOMATION_BUILD
  if (const char* value = std::getenv("MARROWVALE_TEST_MINUTE_MS"); value != nullptr && automation_requested()) {
    char* end = nullptr;
    const long long ms = std::strtoll(value, &end, 10);
    if (end != value && *end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
  }
#endif
  return std::chrono::minutes(1);
}

}  // namespace mv::host
