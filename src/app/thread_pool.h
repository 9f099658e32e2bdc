#pragma once
// A fixed set of worker threads running queued tasks in arrival order.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/layer.h"

namespace mv::app {

class ThreadPool {
 public:
  // `name` names each worker thread (at most 15 bytes).
  ThreadPool(std::size_t workers, const char* name);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Runs the tasks already queued, then joins the workers.
  ~ThreadPool();

  void submit(std::function<void()> task);

 private:
  void work(const std::stop_token& stop);

  const char* name_;
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::jthread> workers_;
};

}  // namespace mv::app
