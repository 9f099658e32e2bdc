#include "host/drag_drop.h"

#include <nlohmann/json.hpp>

#include "host/layer.h"
#include "host/page_script.h"

namespace mv::host {
namespace {

std::vector<std::string> paths_of(GtkSelectionData* data, RawPaths& raw_paths) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uris != nullptr && *uri != nullptr; ++uri) {
    // Only local files can be hidden; other addresses are left out.
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.push_back(raw_paths.for_page(path));
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace

DragDrop::DragDrop(WebKitWebView* view, RawPaths& raw_paths)
    : view_(view), raw_paths_(raw_paths), uri_list_(gdk_atom_intern_static_string("text/uri-list")) {
  // Connected handlers run before WebKit's own class handlers; answering TRUE
  // (or stopping the emission) keeps these drags from WebKit.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
}

// Outlives the view: its handlers went with it.
DragDrop::~DragDrop() { cancel_leave(); }

bool DragDrop::ours(GdkDragContext* context) const {
  // A drag that began in this process is the page's own (moving items between
  // folders): WebKit handles it.
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  return g_list_find(gdk_drag_context_list_targets(context), uri_list_) != nullptr;
}

void DragDrop::cancel_leave() {
  if (leave_source_ != 0) g_source_remove(leave_source_);
  leave_source_ = 0;
}

gboolean DragDrop::on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<DragDrop*>(data);
  if (!self->ours(context)) return FALSE;
  self->cancel_leave();
  self->x_ = x;
  self->y_ = y;
  if (!self->inside_) {
    // "enter" carries the paths, which GTK gives only on request.
    self->inside_ = true;
    self->awaiting_enter_ = true;
    gtk_drag_get_data(widget, context, self->uri_list_, time);
  } else if (!self->awaiting_enter_) {
    self->emit("over", x, y, nullptr);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void DragDrop::on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
  auto* self = static_cast<DragDrop*>(data);
  if (!self->inside_ || !self->ours(context)) return;
  // GTK sends "drag-leave" right before "drag-drop" in the same turn of the
  // loop: wait for that turn to end before telling the page the drag left.
  self->cancel_leave();
  self->leave_source_ = g_idle_add(on_leave_settled, self);
}

gboolean DragDrop::on_leave_settled(gpointer data) {
  auto* self = static_cast<DragDrop*>(data);
  self->leave_source_ = 0;
  if (self->awaiting_drop_) return G_SOURCE_REMOVE;
  self->inside_ = false;
  self->awaiting_enter_ = false;
  self->emit("leave", self->x_, self->y_, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean DragDrop::on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<DragDrop*>(data);
  if (!self->ours(context)) return FALSE;
  self->cancel_leave();
  self->inside_ = true;
  self->awaiting_drop_ = true;
  self->x_ = x;
  self->y_ = y;
  gtk_drag_get_data(widget, context, self->uri_list_, time);
  return TRUE;
}

void DragDrop::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                       guint time, gpointer data) {
  auto* self = static_cast<DragDrop*>(data);
  if (!self->ours(context)) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  if (!self->awaiting_enter_ && !self->awaiting_drop_) return;  // a late answer to an earlier request
  const auto paths = paths_of(selection, self->raw_paths_);
  if (self->awaiting_enter_) {
    self->awaiting_enter_ = false;
    self->emit("enter", self->x_, self->y_, &paths);
  }
  if (self->awaiting_drop_) {
    self->emit("drop", self->x_, self->y_, &paths);
    gtk_drag_finish(context, TRUE, FALSE, time);
    self->awaiting_drop_ = false;
    self->inside_ = false;
  }
}

void DragDrop::emit(const char* type, gint x, gint y, const std::vector<std::string>* paths) {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
  nlohmann::json event = {{"type", type}, {"position", {{"x", x * scale}, {"y", y * scale}}}};
  if (paths != nullptr) event["paths"] = *paths;
  const std::string script = std::string("window.") + kDragDropHook + "?.(" +
                             event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace mv::host
