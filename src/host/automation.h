#pragma once
// Remote control of the window by WebDriver, for the end-to-end tests. Only the
// default build has it, and only when MARROWVALE_AUTOMATION=1; the packaged
// build leaves it out, so an installed app can never be driven remotely.
#include <cstdlib>
#include <cstring>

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
