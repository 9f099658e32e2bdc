#pragma once
// The one window: a GtkWindow whose whole client area is the web view showing
// the embedded page.
#include <memory>

#include <webkit2/webkit2.h>

#include "app/session.h"
#include "host/auto_lock.h"
#include "host/dialogs.h"
#include "host/drag_drop.h"
#include "host/layer.h"
#include "host/page_bridge.h"
#include "host/raw_paths.h"

namespace mv::host {

class MainWindow {
 public:
  // The window belongs to `app`, which runs while it is open.
  MainWindow(Session& session, GtkApplication* app);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Shows the window and loads the page. Closing the window ends the
  // application's main loop.
  void show();
  // Brings the window to the front, for another start of the app.
  void present();

 private:
  WebKitWebView* make_view(const GdkRGBA& background);
  void replace_web_process();
  void swap_view(unsigned replacing, std::uint64_t keys_sent, const GdkRGBA& background);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
#ifdef MARROWVALE_AUTOMATION_BUILD
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
#endif

  bool automation_ = false;
  WebKitWebContext* context_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  RawPaths raw_paths_;
  unsigned views_ = 0;  // how many views have been replaced
  Dialogs dialogs_;
  PageBridge bridge_;
  AutoLock auto_lock_{bridge_};
  std::unique_ptr<DragDrop> drag_drop_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for callbacks that may outlive the window
};

}  // namespace mv::host
