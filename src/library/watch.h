#pragma once
// What a long operation is handed so that it can say how far it got and learn
// that the user asked it to stop. Operations look at it between chunks.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <system_error>

#include "library/layer.h"
#include "library/stream_io.h"

namespace mv::library {

class Watch {
 public:
  using Report = std::function<void(std::uint64_t done, std::uint64_t total)>;

  // Reports nowhere and is never cancelled.
  Watch() = default;
  // Cancelled once `cancels` has moved past the value it has now: a cancel
  // asked for before the operation was requested does not reach it.
  // `interval` is the least time between two reports (zero reports every step).
  Watch(Report report, const std::atomic<std::uint64_t>& cancels,
        std::chrono::milliseconds interval = std::chrono::milliseconds(100))
      : report_(std::move(report)), cancels_(&cancels), cancels_at_start_(cancels.load()), interval_(interval) {}

  bool cancelled() const noexcept { return cancels_ != nullptr && cancels_->load() != cancels_at_start_; }

  // About ten reports a second, whatever the caller's pace; `done` must not
  // go down between calls. Reaching `total` is always reported.
  void progress(std::uint64_t done, std::uint64_t total);

 private:
  Report report_;
  const std::atomic<std::uint64_t>* cancels_ = nullptr;
  std::uint64_t cancels_at_start_ = 0;
  std::chrono::milliseconds interval_{100};
  std::chrono::steady_clock::time_point last_report_{};
  std::uint64_t last_done_ = 0;
  bool reported_ = false;
};

// The error of a read or write refused because the watch was cancelled.
std::error_code cancelled_error() noexcept;

// One stretch of an operation's progress: `bytes` seen in it count from
// `start`, at one unit per `per_unit` bytes, toward `total`.
struct ProgressStretch {
  std::uint64_t start = 0;
  std::uint64_t total = 0;
  std::uint64_t per_unit = 1;
};

// Passes reads through; reports the bytes read so far and refuses to go on
// once the watch is cancelled.
class WatchedSource final : public ByteSource {
 public:
  WatchedSource(ByteSource& inner, Watch& watch, ProgressStretch stretch) noexcept
      : inner_(inner), watch_(watch), stretch_(stretch) {}
  std::expected<std::size_t, std::error_code> read_some(std::span<std::uint8_t> buffer) override;

 private:
  ByteSource& inner_;
  Watch& watch_;
  ProgressStretch stretch_;
  std::uint64_t seen_ = 0;
};

// The same for what a stream reader hands on.
class WatchedSink final : public StreamSink {
 public:
  WatchedSink(StreamSink& inner, Watch& watch, ProgressStretch stretch) noexcept
      : inner_(inner), watch_(watch), stretch_(stretch) {}
  IoStatus write(std::span<const std::uint8_t> bytes) override;
  IoStatus finish() override { return inner_.finish(); }

 private:
  StreamSink& inner_;
  Watch& watch_;
  ProgressStretch stretch_;
  std::uint64_t seen_ = 0;
};

}  // namespace mv::library
