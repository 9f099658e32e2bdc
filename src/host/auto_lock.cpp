#include "host/auto_lock.h"

#include <time.h>

#include <string>

#include "host/automation.h"
#include "host/idle_rule.h"

namespace mv::host {

AutoLock::AutoLock(PageBridge& bridge)
    : bridge_(bridge),
      watch_([this](SessionWatch::Cause cause) { on_cause(cause); }),
      minute_(idle_minute()),
      minutes_(kDefaultIdleMinutes) {
  bridge_.on_change([this] { on_traffic(); });
  // The page tells its choices as it starts and whenever they change, and
  // learns whether the desktop can tell us anything.
  bridge_.host_op("auto_lock", [this](const nlohmann::json& message, PageBridge::Answer answer) {
    minutes_ = idle_minutes(message.value("minutes", nlohmann::json()));
    const auto session = message.find("session");
    with_session_ = session == message.end() || !session->is_boolean() || session->get<bool>();
    on_traffic();
    watch_.when_known([answer = std::move(answer)](bool available) {
      answer(available ? R"({"session":"available"})" : R"({"session":"unavailable"})");
    });
  });
  // The unlock screen says why the vault was locked, until it is opened again.
  bridge_.host_op("lock_reason", [this](const nlohmann::json&, PageBridge::Answer answer) { answer(reason_json()); });
}

AutoLock::~AutoLock() {
  bridge_.on_change(nullptr);
  if (timer_ != 0) g_source_remove(timer_);
}

void AutoLock::watch_input(GtkWidget* widget) {
  g_signal_connect(widget, "event", G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer self) -> gboolean {
                     switch (event->type) {
                       case GDK_KEY_PRESS:
                       case GDK_BUTTON_PRESS:
                       case GDK_SCROLL:
                       case GDK_MOTION_NOTIFY:
                       case GDK_TOUCH_BEGIN:
                       case GDK_TOUCH_UPDATE: static_cast<AutoLock*>(self)->last_use_ = now_ms(); break;
                       default: break;
                     }
                     return FALSE;  // the page gets every event as before
                   }),
                   this);
}

// The clock that goes on while the machine sleeps: a laptop closed for an hour
// has been unused for that hour.
std::int64_t AutoLock::now_ms() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void AutoLock::on_traffic() {
  const bool unlocked = bridge_.unlocked();
  if (unlocked && !was_unlocked_) {
    // Opened again: the reason of the last lock is old news, and the idle
    // time starts now.
    reason_ = Reason::none;
    last_use_ = now_ms();
  }
  was_unlocked_ = unlocked;
  const int busy = bridge_.busy();
  if (busy == 0 && busy_ > 0) busy_ended_ = now_ms();
  busy_ = busy;
  // Sleep waits while the vault is open and while it is being locked.
  watch_.hold_sleep((unlocked || locking_) && with_session_);
  look();
}

void AutoLock::on_cause(SessionWatch::Cause cause) {
  if (!with_session_) return;
  lock(cause == SessionWatch::Cause::going_to_sleep ? Reason::sleep : Reason::session);
}

void AutoLock::look() {
  if (timer_ != 0) {
    g_source_remove(timer_);
    timer_ = 0;
  }
  const std::int64_t now = now_ms();
  const IdleVerdict verdict = judge_idle(minute_ * minutes_, bridge_.unlocked() && !locking_, bridge_.busy(),
                                         milliseconds(now - last_use_), milliseconds(now - busy_ended_));
  if (verdict.lock) return lock(Reason::idle);
  if (!verdict.look_again) return;
  timer_ = g_timeout_add(
      static_cast<guint>(verdict.look_again->count()),
      +[](gpointer self) -> gboolean {
        static_cast<AutoLock*>(self)->timer_ = 0;
        static_cast<AutoLock*>(self)->look();
        return G_SOURCE_REMOVE;
      },
      this);
}

void AutoLock::lock(Reason reason) {
  if (!bridge_.unlocked() || locking_) return;
  locking_ = true;
  reason_ = reason;
  reason_minutes_ = minutes_;
  bridge_.lock([this, alive = std::weak_ptr<int>(alive_)](bool locked) {
    if (alive.expired()) return;
    locking_ = false;
    if (!locked) reason_ = Reason::none;
    // The lock is done (or failed): a machine on its way to sleep may go now.
    on_traffic();
  });
}

std::string AutoLock::reason_json() const {
  switch (reason_) {
    case Reason::none: return "null";
    case Reason::idle: return R"({"cause":"idle","minutes":)" + std::to_string(reason_minutes_) + "}";
    case Reason::session: return R"({"cause":"session"})";
    case Reason::sleep: return R"({"cause":"sleep"})";
  }
  return "null";
}

}  // namespace mv::host
