#include "host/app_host.h"

#include <iostream>
#include <mutex>

#include <gtk/gtk.h>

#include "host/main_window.h"
#include "main/app_state.h"
#include "main/dispatcher.h"

namespace mv::host {

int run() {
  g_set_prgname("marrowvale");  // the window's class, matching the .desktop file
  g_set_application_name("Marrowvale");
  // The program takes no arguments: GTK gets none to parse.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << kStartupFailure << '\n';
    return 1;
  }
  auto app = set_up_app_state();
  if (!app) {
    std::cerr << kStartupFailure << '\n';
    return 1;
  }
  {
    Dispatcher dispatcher(**app);
    {
      MainWindow window(dispatcher);
      window.show();
      gtk_main();
    }
    // Leaving this block lets the commands already queued finish. Locking only
    // after them means no later command can unlock the vault again or leave an
    // opened copy behind once the window is gone.
  }
  std::lock_guard lock((*app)->mutex);
  lock_vault((*app)->state);
  return 0;
}

}  // namespace mv::host
