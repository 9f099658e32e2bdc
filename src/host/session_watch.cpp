/*
 * Turns D-Bus signals about sleep, session locking and screensavers into calls of one callback,
 * and can hold a logind lock that delays sleep. The constructor starts two private connections,
 * system and session bus; each then subscribes to its signals and watches the names of the
 * services that send them. Answers arrive asynchronously and set a known flag per bus; once both
 * flags are set, whoever waits in when_known hears whether a service is there. Sleep is delayed
 * while the owner asks for it through hold_sleep and logind is present. Destruction cancels what
 * is still pending, and callbacks that see the cancellation leave the object alone.
 */
#include "host/session_watch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <gio/gunixconnection.h>
#include <gio/gunixcredentialsmessage.h>
#include <gio/gunixfdlist.h>
#include <gio/gunixfdmessage.h>
#include <gio/gunixsocketaddress.h>

namespace mv::host {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
// The freedesktop screensaver and GNOME's own, each under its name.
constexpr const char* kScreensavers[2] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};
// A bus that neither answers nor fails must not keep the page waiting.
constexpr guint kGiveUpSeconds = 3;
// Longer than the give-up time above, so a call that hangs does not decide how long when_known
// waits: its callers are answered after about 3 seconds, while the late reply is still taken in
// when it comes.
constexpr gint kCallTimeoutMs = 5000;

// A variable that is set but empty counts as unset, and the well-known socket path is used.
std::string system_bus_address() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return address != nullptr && *address != '\0' ? address : "unix:path=/var/run/dbus/system_bus_socket";
}

// Only a bus that is there: left to itself GIO would start a bus of its own
// ("autolaunch") that outlives the app.
std::string session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
    return address;
  }
  // With XDG_RUNTIME_DIR=/run/user/1000 the candidate is /run/user/1000/bus. It is used only if a
  // socket exists there; an empty result tells the constructor that there is no session bus to
  // wait for.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  // Commas and semicolons are separators in a D-Bus address, so a path that holds one must be
  // escaped before it is put in.
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

// The cancellable is cancelled in the destructor alone, so this error means the SessionWatch may
// be gone. Callbacks test for it before they touch their object pointer. A null error gives false.
bool cancelled(const GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// The bus connections are made on GIO's helper threads, which register and
// initialise GIO's socket types on first use. GLib 2.74 can deadlock when one
// thread registers a type while another initialises a class that needs it, as
// WebKit does on this thread when the view is made (its class needs
// GInetSocketAddress). Made ready here first, the helpers find them done.
void prepare_socket_types() {
  const GType types[] = {
      G_TYPE_SOCKET_CLIENT,
      G_TYPE_SOCKET,
      G_TYPE_SOCKET_CONNECTION,
      G_TYPE_UNIX_CONNECTION,
      G_TYPE_TCP_CONNECTION,
      G_TYPE_INET_ADDRESS,
      G_TYPE_INET_SOCKET_ADDRESS,
      G_TYPE_UNIX_SOCKET_ADDRESS,
      G_TYPE_PROXY_ADDRESS,
      G_TYPE_NETWORK_ADDRESS,
      G_TYPE_SOCKET_ADDRESS_ENUMERATOR,
      G_TYPE_PROXY_ADDRESS_ENUMERATOR,
      G_TYPE_CREDENTIALS,
      G_TYPE_UNIX_CREDENTIALS_MESSAGE,
      G_TYPE_UNIX_FD_LIST,
      G_TYPE_UNIX_FD_MESSAGE,
      G_TYPE_DBUS_MESSAGE,
      G_TYPE_DBUS_CONNECTION,
      G_TYPE_TASK,
  };
  // Naming the types above registers them; taking a class reference also runs the class
  // initialisation, parents included.
  for (const GType type : types) g_type_class_unref(g_type_class_ref(type));
}

}  // namespace

// The order matters: the give-up timer runs before anything can hang, and the socket types are
// ready before the first connect starts a helper thread. Callbacks keep `this` and the addresses
// of system_ and session_, so the object must stay where it is.
SessionWatch::SessionWatch(std::function<void(Cause)> on_cause) : on_cause_(std::move(on_cause)) {
  give_up_ = g_timeout_add_seconds(
      kGiveUpSeconds,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<SessionWatch*>(data);
        // The source ends by returning G_SOURCE_REMOVE, so its id is cleared here; otherwise the
        // destructor would remove an id that no longer exists.
        self->give_up_ = 0;
        // Ends the waiting, not the watching: a service that answers later is still recorded and
        // its signals still count.
        self->system_known_ = self->session_known_ = true;
        self->settle_known();
        return G_SOURCE_REMOVE;
      },
      this);
  prepare_socket_types();
  connect(system_, system_bus_address().c_str(), &SessionWatch::on_system_bus);
  const std::string session = session_bus_address();
  if (session.empty()) {
    session_known_ = true;
  } else {
    connect(session_, session.c_str(), &SessionWatch::on_session_bus);
  }
}

// Cancelling comes first, so that calls in flight finish with an error instead of using this
// object. The timer, subscriptions and name watches carry `this` as well and are removed before
// the members go.
SessionWatch::~SessionWatch() {
  g_cancellable_cancel(cancellable_);
  if (give_up_ != 0) g_source_remove(give_up_);
  // These ids belong to the system connection but are kept apart because on_logind renews them;
  // joined to the list, they are dropped by the same forget().
  system_.subscriptions.insert(system_.subscriptions.end(), session_object_subscriptions_.begin(),
                               session_object_subscriptions_.end());
  forget(system_);
  forget(session_);
  // Closing the descriptor releases the delay, so a sleep that waits for it can go on.
  if (inhibitor_ >= 0) ::close(inhibitor_);
  g_object_unref(cancellable_);
}

// Runs `then` once: within this call if both buses are already settled, otherwise later from the
// main loop. The answer is the state at that moment, not a lasting promise.
void SessionWatch::when_known(std::function<void(bool available)> then) {
  waiting_.push_back(std::move(then));
  settle_known();
}

// May be called before logind is known. The wish is kept in hold_, and on_logind acts on it when
// the service appears.
void SessionWatch::hold_sleep(bool hold) {
  hold_ = hold;
  update_inhibitor();
}

// Opens a connection to `address` and, on success, stores it in `bus` before calling `connected`,
// which relies on it. On failure the bus counts as known with no service on it, so one missing bus
// does not hold up the answer about the other.
void SessionWatch::connect(Bus& bus, const char* address, void (SessionWatch::*connected)()) {
  struct Asked {
    SessionWatch* self;
    Bus* bus;
    void (SessionWatch::*connected)();
  };
  // A connection of our own: the shared one ends the process when its bus goes.
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable_,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        // Takes over the Asked allocated at the call, so every return below frees it, the
        // cancelled one too.
        std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
        if (connection == nullptr) {
          const bool gone = cancelled(error);
          g_error_free(error);
          if (gone) return;
          SessionWatch* self = asked->self;
          (asked->bus == &self->system_ ? self->system_known_ : self->session_known_) = true;
          return self->settle_known();
        }
        asked->bus->connection = connection;
        (asked->self->*asked->connected)();
      },
      new Asked{this, &bus, connected});
}

guint SessionWatch::subscribe(Bus& bus, const char* sender, const char* interface, const char* member, const char* path,
                              const char* arg0, GDBusSignalCallback callback) {
  return g_dbus_connection_signal_subscribe(bus.connection, sender, interface, member, path, arg0,
                                            G_DBUS_SIGNAL_FLAGS_NONE, callback, this, nullptr);
}

void SessionWatch::on_system_bus() {
  system_.subscriptions.push_back(
      subscribe(system_, kLogind, kManager, "PrepareForSleep", kLogindPath, nullptr, on_prepare_for_sleep));
  // The watch reports the present state first, as appeared or vanished, and later changes after
  // that. So on_logind also runs when logind was never there, which is what settles this bus.
  system_.name_watches[0] = g_bus_watch_name_on_connection(
      system_.connection, kLogind, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<SessionWatch*>(self)->on_logind(true);
      },
      +[](GDBusConnection*, const gchar*, gpointer self) { static_cast<SessionWatch*>(self)->on_logind(false); }, this,
      nullptr);
}

void SessionWatch::on_session_bus() {
  for (int which = 0; which < 2; ++which) {
    session_.subscriptions.push_back(subscribe(session_, kScreensavers[which], kScreensavers[which], "ActiveChanged",
                                               nullptr, nullptr, on_active_changed));
  }
  // The watch takes plain C function pointers and `this` already fills their data argument, so the
  // index of the screensaver is written into a separate function for each of the two.
  const auto appeared = [](int which) {
    return which == 0 ? +[](GDBusConnection*, const gchar*, const gchar*,
                            gpointer self) { static_cast<SessionWatch*>(self)->on_screensaver(0, true); }
                      : +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
                          static_cast<SessionWatch*>(self)->on_screensaver(1, true);
                        };
  };
  const auto vanished = [](int which) {
    return which == 0 ? +[](GDBusConnection*, const gchar*,
                            gpointer self) { static_cast<SessionWatch*>(self)->on_screensaver(0, false); }
                      : +[](GDBusConnection*, const gchar*, gpointer self) {
                          static_cast<SessionWatch*>(self)->on_screensaver(1, false);
                        };
  };
  for (int which = 0; which < 2; ++which) {
    session_.name_watches[which] =
        g_bus_watch_name_on_connection(session_.connection, kScreensavers[which], G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       appeared(which), vanished(which), this, nullptr);
  }
}

// Runs at each coming and going of logind. A restarted logind is asked anew for the session, so
// the old object subscriptions go first, or signals could arrive twice. An earlier refusal is
// forgotten, because the new instance may grant the delay.
void SessionWatch::on_logind(bool present) {
  logind_ = present;
  inhibit_refused_ = false;
  for (const guint id : session_object_subscriptions_) g_dbus_connection_signal_unsubscribe(system_.connection, id);
  session_object_subscriptions_.clear();
  if (present) {
    // The system bus is not marked known yet; on_session_path does that once the answer is in, so
    // that the lock signals are subscribed before anyone is told that watching works.
    find_session();
  } else {
    logind_known_ = system_known_ = true;
    settle_known();
  }
  update_inhibitor();
}

// The session this process runs in: the one the desktop named, else logind's
// answer for our process.
void SessionWatch::find_session() {
  const char* id = std::getenv("XDG_SESSION_ID");
  const bool named = id != nullptr && *id != '\0';
  // Both methods return one object path, so a single callback serves them; they differ in the
  // argument, a string id or an unsigned process id.
  g_dbus_connection_call(
      system_.connection, kLogind, kLogindPath, kManager, named ? "GetSession" : "GetSessionByPID",
      named ? g_variant_new("(s)", id) : g_variant_new("(u)", static_cast<guint32>(::getpid())), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancellable_,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply == nullptr) {
          const bool gone = cancelled(error);
          g_error_free(error);
          if (!gone) static_cast<SessionWatch*>(data)->on_session_path(nullptr);
          return;
        }
        const gchar* path = nullptr;
        // The & borrows the string from the reply, so the reply is released only after
        // on_session_path has used it.
        g_variant_get(reply, "(&o)", &path);
        static_cast<SessionWatch*>(data)->on_session_path(path);
        g_variant_unref(reply);
      },
      this);
}

// A null path means that the session was not found. logind_ is tested again because the service
// may have vanished while the call was under way.
void SessionWatch::on_session_path(const char* path) {
  // Without a session of ours logind still tells of sleep.
  if (path != nullptr && logind_) {
    session_object_subscriptions_.push_back(
        subscribe(system_, kLogind, kSession, "Lock", path, nullptr, on_session_signal));
    session_object_subscriptions_.push_back(subscribe(system_, kLogind, "org.freedesktop.DBus.Properties",
                                                      "PropertiesChanged", path, kSession, on_session_signal));
  }
  logind_known_ = system_known_ = true;
  settle_known();
}

// Both names must have reported before the session bus counts as known. If the first is absent and
// the second present, the first report settles nothing and the second does.
void SessionWatch::on_screensaver(int which, bool present) {
  screensavers_[which] = present;
  screensavers_known_[which] = true;
  if (screensavers_known_[0] && screensavers_known_[1]) session_known_ = true;
  settle_known();
}

void SessionWatch::on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                        GVariant* parameters, gpointer data) {
  auto* self = static_cast<SessionWatch*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean starting = FALSE;
  g_variant_get(parameters, "(b)", &starting);
  // Set before the callback runs: if that locks the vault and calls hold_sleep(false), the delay
  // is released, and update_inhibitor asks for no new one until the wake-up signal.
  self->sleeping_ = starting != FALSE;
  if (self->sleeping_) {
    self->on_cause_(Cause::going_to_sleep);
  } else {
    self->update_inhibitor();  // awake again: the next sleep waits for us too
  }
}

// Serves two subscriptions, told apart by the member name: the Lock request and property changes
// of the session object. A change of {"LockedHint": true} reports a lock; false, or a change
// without that property, reports nothing. One locking may arrive by several ways, so on_cause_ can
// run more than once for it.
void SessionWatch::on_session_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
                                     GVariant* parameters, gpointer data) {
  auto* self = static_cast<SessionWatch*>(data);
  if (std::string_view(member) == "Lock") return self->on_cause_(Cause::session_locked);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  GVariant* changed = g_variant_get_child_value(parameters, 1);
  gboolean locked = FALSE;
  const bool has = g_variant_lookup(changed, "LockedHint", "b", &locked);
  g_variant_unref(changed);
  if (has && locked) self->on_cause_(Cause::session_locked);
}

void SessionWatch::on_active_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     GVariant* parameters, gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean active = FALSE;
  g_variant_get(parameters, "(b)", &active);
  if (active) static_cast<SessionWatch*>(data)->on_cause_(Cause::session_locked);
}

// Brings the held descriptor in line with hold_ and logind_. It can be called after any change of
// state: at most one descriptor is held and one request is under way, and a repeated call with
// nothing to do returns early.
void SessionWatch::update_inhibitor() {
  const bool want = hold_ && logind_;
  if (!want && inhibitor_ >= 0) {
    ::close(inhibitor_);
    inhibitor_ = -1;
  }
  // Not while the machine is going to sleep: that one is let go.
  if (!want || inhibitor_ >= 0 || inhibit_asked_ || inhibit_refused_ || sleeping_) return;
  inhibit_asked_ = true;
  g_dbus_connection_call_with_unix_fd_list(
      system_.connection, kLogind, kLogindPath, kManager, "Inhibit",
      g_variant_new("(ssss)", "sleep", "Marrowvale", "Locks the open vault before the computer sleeps", "delay"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, cancellable_,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GUnixFDList* fds = nullptr;
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, result, &error);
        int fd = -1;
        if (reply != nullptr) {
          gint32 handle = -1;
          g_variant_get(reply, "(h)", &handle);
          // The reply carries an index into the descriptor list, not a descriptor. The copy stays
          // open when the list is released below.
          if (fds != nullptr) fd = g_unix_fd_list_get(fds, handle, nullptr);  // our own copy
          g_variant_unref(reply);
        }
        if (fds != nullptr) g_object_unref(fds);
        const bool gone = error != nullptr && cancelled(error);
        if (error != nullptr) g_error_free(error);
        if (gone) return;
        auto* self = static_cast<SessionWatch*>(data);
        self->inhibit_asked_ = false;
        // Refused: asked again only once logind has come back.
        self->inhibit_refused_ = fd < 0;
        if (fd >= 0) self->inhibitor_ = fd;
        // If hold_sleep(false) came while the request was pending, there was nothing to close yet.
        // Say the answer brings descriptor 17: it is stored, this call finds it unwanted, closes
        // it and sets -1 again. After a refusal the call stops at inhibit_refused_, so it does not
        // loop.
        self->update_inhibitor();  // perhaps wanted no more meanwhile
      },
      this);
}

void SessionWatch::settle_known() {
  if (!system_known_ || !session_known_ || waiting_.empty()) return;
  const bool available = logind_ || screensavers_[0] || screensavers_[1];
  // The list is emptied before the callbacks run, so each runs once, and one that calls when_known
  // again does not change the list being walked.
  for (auto& then : std::exchange(waiting_, {})) then(available);
}

// Removes what would call back into this object before closing the connection. A bus that never
// connected has nothing to undo.
void SessionWatch::forget(Bus& bus) {
  if (bus.connection == nullptr) return;
  for (const guint id : bus.subscriptions) g_dbus_connection_signal_unsubscribe(bus.connection, id);
  for (const guint watch : bus.name_watches) {
    if (watch != 0) g_bus_unwatch_name(watch);
  }
  g_dbus_connection_close(bus.connection, nullptr, nullptr, nullptr);
  g_clear_object(&bus.connection);
}

}  // namespace mv::host
