#include "host/main_window.h"

#include <string_view>

#include "host/asset_scheme.h"
#include "host/automation.h"
#include "host/embedded_assets.h"
#include "host/layer.h"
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

// A render node of the kernel's graphics drivers is what OpenGL needs to run on
// a graphics device rather than be emulated on the CPU.
bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (dir == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

// The page's web process gives memory back by itself only when it passes a
// share of the machine's memory (up to gigabytes). Told of a budget, the
// engine looks every few seconds: past a third of it, it empties its caches;
// past half, it also releases what it counts as critical. Measured when a
// scroll through 100,000 files still left 100-300 MiB of caches and garbage,
// the peak fell from 520-600 to 410-485 MiB (bench/explorer.sh). It does not
// make the engine collect the script heap at rest: what a scroll leaves for
// collection waits for the page's next burst of work (bench/README.md).
WebKitWebContext* new_web_context() {
  constexpr guint kMemoryBudgetMiB = 300;
  constexpr gdouble kPollSeconds = 3;
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kMemoryBudgetMiB);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kPollSeconds);
  // Never killed over it: the page would start again and lose the user's place.
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  // The page's web process runs confined (bubblewrap and a seccomp filter):
  // its own mount, process, network and IPC namespaces, the system's files
  // read-only and none of the user's, so a fault in the engine exploited by
  // what the page shows (a picture's thumbnail, a name) reaches neither the
  // vault's folder nor the opened copies nor the key in this process. It needs
  // no path of ours: the page's assets come through the custom scheme and all
  // else (thumbnails too) through the commands, both answered here, and the
  // dialogs, drops and files are this process's.
  // Set before the first web process starts, as the engine requires.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  return context;
}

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

MainWindow::MainWindow(Session& session, GtkApplication* app)
    : automation_(automation_requested()),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      dialogs_(GTK_WINDOW(window_), raw_paths_),
      bridge_(session, dialogs_, raw_paths_) {
  context_ = new_web_context();
  register_asset_scheme(context_);
#ifdef MARROWVALE_AUTOMATION_BUILD
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
#endif

  content_ = webkit_user_content_manager_new();
  bridge_.install(content_, kAllowedOrigin);
  bridge_.after_lock([this] { replace_web_process(); });

  settings_ = webkit_settings_new_with_settings("enable-developer-extras", kDeveloperTools,
                                                "javascript-can-open-windows-automatically", FALSE,
                                                "enable-back-forward-navigation-gestures", FALSE, nullptr);
  // Without a graphics device (a virtual machine, a remote desktop) OpenGL is
  // emulated in the web process on every core: composited through it, the frame
  // after a search's last key came 150-600 ms behind it, scrolling a large
  // folder drew 11 frames a second, and its buffers took about 50 MiB. Painted
  // by the engine on the CPU, the same took about 10 ms and 86 frames a second.
  // With a graphics device the engine composites as usual, and keeps the blur
  // behind dialogs, which needs the compositor.
  if (!has_render_node())
    webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Black until the page paints its own theme.
  view_ = make_view(GdkRGBA{0.0, 0.0, 0.0, 1.0});
  drag_drop_ = std::make_unique<DragDrop>(view_, raw_paths_);

  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, "Marrowvale");
  gtk_window_set_default_size(window, kWidth, kHeight);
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
  // The application holds on while the window exists; its destruction ends the loop.
  gtk_window_set_application(window, app);
}

MainWindow::~MainWindow() {
  // Usually the user closed the window and GTK has destroyed it already; the
  // main loop may also have ended otherwise (a termination signal).
  if (window_ != nullptr) gtk_widget_destroy(window_);
  drag_drop_.reset();
  g_clear_object(&settings_);
  g_clear_object(&content_);
  g_clear_object(&context_);
}

void MainWindow::show() {
  webkit_web_view_load_uri(view_, kStartUrl);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void MainWindow::present() {
  if (window_ != nullptr) gtk_window_present(GTK_WINDOW(window_));
}

WebKitWebView* MainWindow::make_view(const GdkRGBA& background) {
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_,
                                   "settings", settings_, "is-controlled-by-automation", automation_, nullptr));
  webkit_web_view_set_background_color(view, &background);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_window_close), window_);
  if (!kDeveloperTools) {
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) -> gboolean { return TRUE; }),
                     nullptr);
  }
  // A crashed web process would leave a blank window: load the page again.
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* crashed, WebKitWebProcessTerminationReason, gpointer) {
                     webkit_web_view_load_uri(crashed, kStartUrl);
                   }),
                   nullptr);
  gtk_widget_set_size_request(GTK_WIDGET(view), kMinWidth, kMinHeight);
  // Only the newest view's page may send commands.
  bridge_.attach(view);
  auto_lock_.watch_input(GTK_WIDGET(view));
  return view;
}

// The web process that showed the unlocked vault has held the key text in
// memory the app cannot reach: the page's field, its script strings, the
// messages to the host. Ending it is the one way to be sure they are gone. The
// page is loaded in a new view, with a process of its own, asks `status` and
// shows the unlock screen; its preferences live in local storage and survive.
// The old view is then dropped, and its process with it. The script run first
// comes back only after the web process has handled everything sent before
// it, the lock's answer included; it also tells the page's background, which
// the new view shows until its page paints.
void MainWindow::replace_web_process() {
  struct Asked {
    MainWindow* self;
    std::weak_ptr<int> alive;
    unsigned view;
    std::uint64_t keys_sent;  // the page's keys sent when the lock was answered
  };
  webkit_web_view_evaluate_javascript(
      view_, "getComputedStyle(document.body).backgroundColor", -1, "marrowvale-host", nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        GdkRGBA background{0.0, 0.0, 0.0, 1.0};
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          if (jsc_value_is_string(value)) {
            char* css = jsc_value_to_string(value);
            GdkRGBA painted;
            if (gdk_rgba_parse(&painted, css) && painted.alpha == 1.0) background = painted;
            g_free(css);
          }
          g_object_unref(value);
        }
        if (!asked->alive.expired()) asked->self->swap_view(asked->view, asked->keys_sent, background);
      },
      new Asked{this, alive_, views_, bridge_.keys_sent()});
  // A page that does not answer (hung) is replaced all the same.
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, 3,
      +[](gpointer data) -> gboolean {
        const auto* asked = static_cast<const Asked*>(data);
        if (!asked->alive.expired()) asked->self->swap_view(asked->view, asked->keys_sent, GdkRGBA{0.0, 0.0, 0.0, 1.0});
        return G_SOURCE_REMOVE;
      },
      new Asked{this, alive_, views_, bridge_.keys_sent()}, +[](gpointer data) { delete static_cast<Asked*>(data); });
}

void MainWindow::swap_view(unsigned replacing, std::uint64_t keys_sent, const GdkRGBA& background) {
  if (window_ == nullptr || replacing != views_) return;  // closing, or replaced already
  // The user typed the key again while the lock still waited: the page is
  // unlocking, and tearing it down would drop that. The key is in use again
  // anyway; this process is replaced at the next lock.
  if (bridge_.keys_sent() != keys_sent) return;
  ++views_;
  WebKitWebView* old = view_;
  drag_drop_.reset();
  view_ = make_view(background);
  gtk_container_remove(GTK_CONTAINER(window_), GTK_WIDGET(old));  // the window held the only reference
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  drag_drop_ = std::make_unique<DragDrop>(view_, raw_paths_);
  webkit_web_view_load_uri(view_, kStartUrl);
  gtk_widget_show(GTK_WIDGET(view_));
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
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer window) -> WebKitWebView* {
                     return static_cast<MainWindow*>(window)->view_;
                   }),
                   self);
}
#endif

}  // namespace mv::host
