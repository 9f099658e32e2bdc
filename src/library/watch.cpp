/*
 * Forwards reads and writes, turns the bytes that passed into throttled progress reports, and
 * refuses the next step once a cancel was asked for.
 */
#include "library/watch.h"

#include <algorithm>

namespace mv::library {

void Watch::progress(std::uint64_t done, std::uint64_t total) {
  if (!report_) return;
  // A figure that falls back is held at the last reported one: 40 after 50 of 100 becomes 50 and
  // is dropped below as a repeat.
  done = std::min(std::max(done, last_done_), total);
  const auto now = std::chrono::steady_clock::now();
  const bool at_end = done == total;
  if (reported_ && done == last_done_) return;
  if (reported_ && !at_end && now - last_report_ < interval_) return;
  reported_ = true;
  last_report_ = now;
  last_done_ = done;
  report_(done, total);
}

std::error_code cancelled_error() noexcept { return std::make_error_code(std::errc::operation_canceled); }

namespace {

std::uint64_t units(const ProgressStretch& stretch, std::uint64_t bytes) {
  // Dividing the running sum, not each chunk, loses no remainders: from start 10 at 4 bytes a
  // unit, chunks of 3 and 5 give 12.
  return stretch.start + bytes / std::max<std::uint64_t>(stretch.per_unit, 1);
}

}  // namespace

std::expected<std::size_t, std::error_code> WatchedSource::read_some(std::span<std::uint8_t> buffer) {
  if (watch_.cancelled()) return std::unexpected(cancelled_error());
  auto n = inner_.read_some(buffer);
  if (n) {
    seen_ += *n;
    watch_.progress(units(stretch_, seen_), stretch_.total);
  }
  return n;
}

IoStatus WatchedSink::write(std::span<const std::uint8_t> bytes) {
  if (watch_.cancelled()) return std::unexpected(cancelled_error());
  auto written = inner_.write(bytes);
  // Bytes count only once the inner sink has taken them.
  if (written) {
    seen_ += bytes.size();
    watch_.progress(units(stretch_, seen_), stretch_.total);
  }
  return written;
}

}  // namespace mv::library
