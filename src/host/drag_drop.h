#pragma once
// Files dragged from other programs over the web view become enter/over/drop/
// leave events for the page, with positions in physical pixels and, for enter
// and drop, the files' paths. WebKit never sees these drags, so it never
// navigates to a dropped file. Drags that start inside the page are WebKit's.
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "host/layer.h"
#include "host/raw_paths.h"

namespace mv::host {

class DragDrop {
 public:
  DragDrop(WebKitWebView* view, RawPaths& raw_paths);
  DragDrop(const DragDrop&) = delete;
  DragDrop& operator=(const DragDrop&) = delete;
  ~DragDrop();

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time,
                      gpointer self);
  static gboolean on_leave_settled(gpointer self);

  bool ours(GdkDragContext* context) const;
  void cancel_leave();
  void emit(const char* type, gint x, gint y, const std::vector<std::string>* paths);

  WebKitWebView* view_;
  RawPaths& raw_paths_;
  GdkAtom uri_list_;
  bool inside_ = false;          // an outside drag of files is over the view
  bool awaiting_enter_ = false;  // asked for the paths to announce "enter"
  bool awaiting_drop_ = false;   // asked for the paths of a drop
  gint x_ = 0, y_ = 0;           // where the pending event happened (logical)
  guint leave_source_ = 0;
};

}  // namespace mv::host
