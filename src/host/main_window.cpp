#include "host/main_window.h"

#include <string_view>

#include "host/asset_scheme.h"
#include "host/automation.h"
#include "host/embedded_assets.h"
#include "host/page_origin.h"

namespace mv::host {
namespace {

#ifdef MARROWVALE_DEV_SERVER
// Development: the page comes from the Vite server, with the inspector and
// WebKit's context menu available.
constexpr const char* kStartUrl = "http://127.0.0.1:1420/";
constexpr const char* kAllowedOrigin = "http://127.0.0.1:1420";
constexpr bool kDeveloperTools = true;
#else
constexpr const char* kStartUrl = kPageUrl;
constexpr const char* kAllowedOrigin = kPageOrigin;
constexpr bool kDeveloperTools = false;
#endif

constexpr int kWidth = 980, kHeight = 660;
constexpr int kMinWidth = 720, kMinHeight = 540;

bool is_app_page(std::string_view uri) { return is_page_uri(uri, kAllowedOrigin); }

GList* icon_list() {
  GList* icons = nullptr;
  for (const IconImage& icon : icon_images()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (loader == nullptr) continue;
    if (gdk_pixbuf_loader_write(loader, icon.png.data(), icon.png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(pixbuf));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  return icons;
}

}  // namespace

MainWindow::MainWindow(Dispatcher& dispatcher)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), dialogs_(GTK_WINDOW(window_), raw_paths_), bridge_(dispatcher, dialogs_, raw_paths_) {
  const bool automation = automation_requested();

  context_ = webkit_web_context_new();
  register_asset_scheme(context_);
#ifdef MARROWVALE_AUTOMATION_BUILD
  if (automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
#endif

  content_ = webkit_user_content_manager_new();
  bridge_.install(content_, kAllowedOrigin);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", kDeveloperTools, "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_, "settings", settings, "is-controlled-by-automation", automation,
                                       nullptr));
  g_object_unref(settings);
  bridge_.attach(view_);

  // Black until the page paints its own theme.
  const GdkRGBA black{0.0, 0.0, 0.0, 1.0};
  webkit_web_view_set_background_color(view_, &black);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_window_close), window_);
  if (!kDeveloperTools) {
    g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                          WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
  }
  // A crashed web process would leave a blank window: load the page again.
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
                     webkit_web_view_load_uri(view, kStartUrl);
                   }),
                   nullptr);
  drag_drop_ = std::make_unique<DragDrop>(view_, raw_paths_);

  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, "Marrowvale");
  gtk_window_set_default_size(window, kWidth, kHeight);
  gtk_widget_set_size_request(GTK_WIDGET(view_), kMinWidth, kMinHeight);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, TRUE);
  if (GList* icons = icon_list()) {
    gtk_window_set_icon_list(window, icons);
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
  }
  // Black from the first frame, before the web view has drawn anything.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #000000; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}

MainWindow::~MainWindow() {
  // Usually the user closed the window and GTK has destroyed it already. When
  // the main loop ended otherwise (a termination signal), there is no loop left
  // for "destroy" to quit.
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_func(window_, reinterpret_cast<gpointer>(gtk_main_quit), nullptr);
    gtk_widget_destroy(window_);
  }
  drag_drop_.reset();
  g_clear_object(&content_);
  g_clear_object(&context_);
}

void MainWindow::show() {
  webkit_web_view_load_uri(view_, kStartUrl);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && is_app_page(uri)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  // Anything else (another address, a dropped file, a new window) stays out.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

#ifdef MARROWVALE_AUTOMATION_BUILD
void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Marrowvale");
  webkit_application_info_set_version(info, 1, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session drives the one window there is.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                     return WEBKIT_WEB_VIEW(view);
                   }),
                   self->view_);
}
#endif

}  // namespace mv::host
