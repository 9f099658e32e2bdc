#pragma once
// The desktop's word that the user has gone: logind on the system bus (the
// session's Lock signal and LockedHint, PrepareForSleep, and a delay
// inhibitor that holds sleep back until the vault is locked) and the
// screensaver on the session bus (ActiveChanged). Each bus and service may
// be missing; then its part is simply absent.
#include <functional>
#include <vector>

#include <gio/gio.h>

namespace mv::host {

class SessionWatch {
 public:
  enum class Cause { session_locked, going_to_sleep };

  explicit SessionWatch(std::function<void(Cause)> on_cause);
  SessionWatch(const SessionWatch&) = delete;
  SessionWatch& operator=(const SessionWatch&) = delete;
  ~SessionWatch();

  // Calls back once the buses have been asked, with whether any of the
  // services is there.
  void when_known(std::function<void(bool available)> then);
  // While held, the machine waits (logind's delay) before it sleeps.
  void hold_sleep(bool hold);

 private:
  struct Bus {
    GDBusConnection* connection = nullptr;
    std::vector<guint> subscriptions;
    guint name_watches[2] = {0, 0};
  };

  void connect(Bus& bus, const char* address, void (SessionWatch::*connected)());
  void on_system_bus();
  void on_session_bus();
  void on_logind(bool present);
  void find_session();
  void on_session_path(const char* path);
  void on_screensaver(int which, bool present);
  void update_inhibitor();
  void settle_known();
  void forget(Bus& bus);
  guint subscribe(Bus& bus, const char* sender, const char* interface, const char* member, const char* path,
                  const char* arg0, GDBusSignalCallback callback);

  static void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer self);
  static void on_session_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer self);
  static void on_active_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer self);

  std::function<void(Cause)> on_cause_;
  GCancellable* cancellable_ = g_cancellable_new();
  Bus system_, session_;
  std::vector<guint> session_object_subscriptions_;
  bool system_known_ = false, session_known_ = false, logind_known_ = false;
  bool logind_ = false;
  bool screensavers_[2] = {false, false};
  bool screensavers_known_[2] = {false, false};
  std::vector<std::function<void(bool)>> waiting_;
  guint give_up_ = 0;
  bool hold_ = false;
  bool sleeping_ = false;  // between PrepareForSleep(true) and (false)
  bool inhibit_asked_ = false;
  bool inhibit_refused_ = false;
  int inhibitor_ = -1;  // the fd logind gave; closing it lets the machine sleep
};

}  // namespace mv::host
