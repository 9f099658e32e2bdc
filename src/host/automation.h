#pragma once
// Remote control of the window by WebDriver, for the end-to-end tests. Only a
// build configured with MARROWVALE_AUTOMATION=ON (scripts/e2e's own) has it,
// and only when MARROWVALE_AUTOMATION=1: WebDriver's inspector port has no
// authentication, so the window users run can never be driven remotely.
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

}  // namespace mv::host
