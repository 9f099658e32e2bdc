#include "platform/stack_scrub.h"
#include "platform/layer.h"

#include <cstring>

namespace mv::platform {

// Deeper than any command body goes; worker threads have 8 MiB stacks.
constexpr std::size_t kScrubBytes = 512 * 1024;

__attribute__((noinline)) void scrub_stack_below() noexcept {
  unsigned char area[kScrubBytes];
  ::explicit_bzero(area, sizeof area);
  __asm__ __volatile__("" : : "r"(area) : "memory");
}

}  // namespace mv::platform
