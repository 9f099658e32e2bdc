#pragma once
// Locks the open vault by itself: after the idle time the user chose, when the
// desktop session locks, and before the machine sleeps. It locks exactly as
// the page's Lock does; the page keeps the choices and tells them here.
#include <chrono>
#include <cstdint>
#include <memory>

#include <gtk/gtk.h>

#include "host/page_bridge.h"
#include "host/session_watch.h"

namespace mv::host {

class AutoLock {
 public:
  explicit AutoLock(PageBridge& bridge);
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;
  ~AutoLock();

  // Input in `widget` (keys, clicks, scrolling, pointer moves) is use.
  void watch_input(GtkWidget* widget);

 private:
  enum class Reason { none, idle, session, sleep };

  void on_traffic();
  void on_cause(SessionWatch::Cause cause);
  void look();
  void lock(Reason reason);
  std::string reason_json() const;
  static std::int64_t now_ms();

  PageBridge& bridge_;
  SessionWatch watch_;
  std::chrono::milliseconds minute_;
  int minutes_;
  bool with_session_ = true;
  std::int64_t last_use_ = now_ms();
  std::int64_t busy_ended_ = 0;  // when the last command or dialog ended
  int busy_ = 0;
  bool was_unlocked_ = false;
  bool locking_ = false;
  Reason reason_ = Reason::none;
  int reason_minutes_ = 0;
  guint timer_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace mv::host
