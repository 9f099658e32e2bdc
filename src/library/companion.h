#pragma once
// The stream pipelines' helpers: a SHA-256 taken chunk by chunk, and a second
// thread that runs one job at a time beside the caller's.
#include <openssl/evp.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "format/stream.h"
#include "library/layer.h"

namespace mv::library {

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};

// SHA-256 over the plaintext, fed chunk by chunk in stream order.
class PlaintextDigest {
 public:
  bool start() {
    ctx_.reset(EVP_MD_CTX_new());
    return ctx_ && EVP_DigestInit_ex2(ctx_.get(), EVP_sha256(), nullptr) == 1;
  }
  bool update(std::span<const std::uint8_t> bytes) {
    return EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) == 1;
  }
  bool finish(Sha256& out) {
    unsigned int n = 0;
    return EVP_DigestFinal_ex(ctx_.get(), out.data(), &n) == 1 && n == out.size();
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx_;
};

// Runs one job at a time on a second thread, so that the slowest step of a
// chunk (the cipher while reading) runs while the caller's thread moves the
// chunks beside it. A job, and all it touches, is
// declared before the companion and so outlives it; the caller leaves the
// job's bytes alone until wait() returns. If no thread can be started, submit()
// runs the job at once on the caller's thread: slower, same result.
class Companion {
 public:
  Companion() {
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
    }
  }
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;
  // Never leaves the thread on a buffer that the caller is about to release.
  ~Companion() {
    wait();
    if (worker_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        stopping_ = true;
      }
      changed_.notify_all();
      worker_.join();
    }
  }

  // Jobs do not throw.
  template <class Job>
  void submit(Job& job) {
    if (!worker_.joinable()) {
      job();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      call_ = [](void* j) { (*static_cast<Job*>(j))(); };
      job_ = &job;
      pending_ = true;
    }
    changed_.notify_all();
  }

  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return pending_ || stopping_; });
      if (!pending_) return;
      auto* const call = call_;
      void* const job = job_;
      lock.unlock();
      call(job);
      lock.lock();
      pending_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  void (*call_)(void*) = nullptr;
  void* job_ = nullptr;
  bool pending_ = false;
  bool stopping_ = false;
  // A plain thread: the fuzzing builds' libc++ 16 has no std::jthread.
  std::thread worker_;  // last: started once everything it uses exists
};

}  // namespace mv::library
