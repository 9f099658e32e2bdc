#pragma once
// The one window: a GtkWindow whose whole client area is the web view showing
// the embedded page.
#include <memory>

#include <webkit2/webkit2.h>

#include "host/dialogs.h"
#include "host/drag_drop.h"
#include "host/page_bridge.h"
#include "host/raw_paths.h"
#include "app/dispatcher.h"

namespace mv::host {

class MainWindow {
 public:
  explicit MainWindow(Dispatcher& dispatcher);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Shows the window and loads the page. Closing the window ends gtk_main().
  void show();

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
#ifdef MARROWVALE_AUTOMATION_BUILD
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
#endif

  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  RawPaths raw_paths_;
  Dialogs dialogs_;
  PageBridge bridge_;
  std::unique_ptr<DragDrop> drag_drop_;
};

}  // namespace mv::host
