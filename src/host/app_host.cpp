#include "host/app_host.h"

#include <glib-unix.h>
#include <signal.h>

#include <iostream>

#include <gtk/gtk.h>

#include "app/session.h"
#include "host/layer.h"
#include "host/main_window.h"
#include "platform/process_guard.h"

namespace mv::host {
namespace {

// Logout and shutdown end the app with SIGTERM, a terminal with HUP or INT.
// Each ends the main loop as closing the window does, so the same path below
// drains the commands and locks the vault, which deletes the opened copies.
void quit_on_termination_signals() {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer) -> gboolean {
          if (gtk_main_level() > 0) gtk_main_quit();
          return G_SOURCE_CONTINUE;
        },
        nullptr);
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
  forget_chosen_files();
  quit_on_termination_signals();
  auto session = Session::open();
  if (!session) {
    std::cerr << kStartupFailure << '\n';
    return 1;
  }
  {
    MainWindow window(**session);
    window.show();
    gtk_main();
  }
  // Whatever the page asked for before the window went is finished and
  // answered before the vault is locked.
  (*session)->close();
  return 0;
}

}  // namespace mv::host
