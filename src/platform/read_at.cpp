/*
 * Repeats pread, advancing buffer and offset together, until the buffer fills, the file ends or a
 * call fails.
 */
#include "platform/read_at.h"

#include <unistd.h>

#include <cerrno>

#include "platform/durable_files.h"

namespace mv::platform {

std::expected<std::size_t, std::error_code> read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(offset + got));
    // Not an error: an offset at or past the end yields a count of 0.
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // The count is lost here, though the buffer may already be partly overwritten.
      return std::unexpected(last_error());
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace mv::platform
