#pragma once
// Syncing a large file while it is still being written, on a thread of its own.
//
// A file written and then synced in one go makes the closing sync wait for
// every byte the storage still holds in its own cache: on a virtual disk whose
// host caches the writes, a few tenths of a second per GiB after the last byte
// is written. Syncing what is written every few dozen MiB on a second thread
// lets the storage write while the caller still encrypts or decrypts, and
// leaves the closing sync little to do. The closing sync stays: this only
// moves work earlier.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "library/layer.h"
#include "platform/file_io.h"

namespace mv::library {

class EarlySync {
 public:
  // How much is written between two syncs. A file smaller than this never
  // starts the thread.
  static constexpr std::uint64_t kStep = 64 * 1024 * 1024;

  // The descriptor must stay open until finish() or destruction.
  explicit EarlySync(int fd) noexcept : fd_(fd) {}
  EarlySync(const EarlySync&) = delete;
  EarlySync& operator=(const EarlySync&) = delete;
  ~EarlySync() { (void)finish(); }

  // The file now holds `bytes` (never fewer than before). Never waits for a
  // sync; answers the failure of one that ended, so that a writer stops early.
  IoStatus reached(std::uint64_t bytes) noexcept;
  // Waits for a sync under way and stops. The first failure of an early sync:
  // once one fails, the closing sync may no longer hear of the lost write (the
  // system reports a failed write-back once per open file), so the caller must
  // treat it as the closing sync's failure.
  IoStatus finish() noexcept;

 private:
  void run() noexcept;

  const int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t written_ = 0;
  std::uint64_t synced_ = 0;  // the length the last sync began with
  bool stopping_ = false;
  bool started_ = false;  // a start was tried: at most one thread per file
  std::optional<std::error_code> failure_;
  // A plain thread: the fuzzing builds' libc++ 16 has no std::jthread.
  std::thread worker_;
};

}  // namespace mv::library
