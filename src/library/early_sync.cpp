#include "library/early_sync.h"

#include "library/layer.h"
#include "platform/file_ops.h"

namespace mv::library {

IoStatus EarlySync::reached(std::uint64_t bytes) noexcept {
  {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    written_ = bytes;
    if (stopping_ || written_ - synced_ < kStep) return {};
    if (!started_) {
      started_ = true;
      try {
        worker_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        // No thread to spare: the closing sync does all of it, as it would anyway.
      }
    }
  }
  changed_.notify_all();
  return {};
}

IoStatus EarlySync::finish() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  return {};
}

void EarlySync::run() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || written_ - synced_ >= kStep; });
    if (stopping_) return;
    synced_ = written_;
    lock.unlock();
    const auto synced = sync_file_data(fd_);
    lock.lock();
    if (!synced) {
      // A file system that cannot sync early is synced at the close like any other.
      if (!sync_unsupported(synced.error())) failure_ = synced.error();
      return;
    }
  }
}

}  // namespace mv::library
