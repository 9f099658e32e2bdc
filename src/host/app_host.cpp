#include "host/app_host.h"

#include <glib-unix.h>
#include <signal.h>

#include <iostream>
#include <memory>

#include <gtk/gtk.h>

#include "app/session.h"
#include "host/layer.h"
#include "host/main_window.h"
#include "platform/app_folders.h"
#include "platform/process_guard.h"

namespace mv::host {
namespace {

// What the first instance runs. A later start finds the first on the session
// bus, asks it to come to the front and ends without any of this.
struct Instance {
  std::unique_ptr<Session> session;
  std::unique_ptr<MainWindow> window;
  bool failed = false;
};

// Logout and shutdown end the app with SIGTERM, a terminal with HUP or INT.
// Each ends the main loop as closing the window does, so the same path below
// drains the commands and locks the vault, which deletes the opened copies.
void quit_on_termination_signals(GApplication* app) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer app) -> gboolean {
          g_application_quit(G_APPLICATION(app));
          return G_SOURCE_CONTINUE;
        },
        app);
  }
}

// Every file the chooser hands over would otherwise be listed, with its
// folder and our name, in the desktop's recently-used.xbel, outliving the file
// itself once it is hidden. Set before any dialog exists.
void forget_chosen_files() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  g_object_set(settings, "gtk-recent-files-enabled", FALSE, "gtk-recent-files-max-age", 0, nullptr);
}

void on_startup(GApplication* app, gpointer) {
  forget_chosen_files();
  quit_on_termination_signals(app);
}

// The first activation opens the session and the window; every later one is
// another start of the app, which brings the window to the front instead.
void on_activate(GApplication* app, gpointer data) {
  auto& instance = *static_cast<Instance*>(data);
  if (instance.window) {
    instance.window->present();
    return;
  }
  if (instance.failed) return;
  auto session = Session::open();
  if (!session) {
    std::cerr << kStartupFailure << '\n';
    instance.failed = true;
    return;  // no window holds the application: it ends
  }
  instance.session = std::move(*session);
  instance.window = std::make_unique<MainWindow>(*instance.session, GTK_APPLICATION(app));
  instance.window->show();
}

}  // namespace

int run() {
  forbid_core_dumps();
  g_set_prgname("marrowvale");  // the window's class, matching the .desktop file
  g_set_application_name("Marrowvale");
  // The program takes no arguments: GTK gets none to parse.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << kStartupFailure << '\n';
    return 1;
  }
  // One instance per desktop session, found by its name on the session bus.
  // Without a session bus it runs on its own, and the vault's lock alone
  // keeps a second instance from working on the vault.
  GtkApplication* app = gtk_application_new(kAppIdentifier, G_APPLICATION_DEFAULT_FLAGS);
  Instance instance;
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &instance);
  // No arguments either: nothing to parse, no file to open.
  const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  instance.window.reset();
  // Whatever the page asked for before the window went is finished and
  // answered before the vault is locked.
  if (instance.session) instance.session->close();
  g_object_unref(app);
  return instance.failed ? 1 : status;
}

}  // namespace mv::host
