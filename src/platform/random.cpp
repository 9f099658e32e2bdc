#include "platform/random.h"
#include "platform/layer.h"

#include <sys/random.h>

#include <cerrno>

namespace mv::platform {

bool random_bytes(std::span<std::uint8_t> buffer) noexcept {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // getrandom returns at most 32 MiB per call and may be interrupted by a signal.
    const ssize_t got = getrandom(buffer.data() + done, buffer.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace mv::platform
