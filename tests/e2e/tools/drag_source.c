/* Another X client that offers files for dragging, as a file manager does: a
 * button at a given place on the screen that, dragged, carries the given paths
 * as text/uri-list.
 *
 * usage: e2e-drag-source X Y PATH-OR-FILE-URI...
 * It prints "ready" once its window is on screen and ends when the drag ends
 * (or after 60 seconds). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static char** uris;

static void on_get(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint info, guint time, gpointer u) {
  (void)w;
  (void)c;
  (void)info;
  (void)time;
  (void)u;
  gtk_selection_data_set_uris(data, uris);
}

static void on_end(GtkWidget* w, GdkDragContext* c, gpointer u) {
  (void)w;
  (void)c;
  (void)u;
  gtk_main_quit();
}

static gboolean on_mapped(gpointer u) {
  (void)u;
  printf("ready\n");
  fflush(stdout);
  return G_SOURCE_REMOVE;
}

static gboolean on_timeout(gpointer u) {
  (void)u;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 4) {
    fprintf(stderr, "usage: %s X Y PATH-OR-FILE-URI...\n", argv[0]);
    return 2;
  }
  uris = g_new0(char*, argc - 2);
  // A file:// argument is offered as it is: a test names with %XX escapes a
  // file whose name is not UTF-8, which no argument of Node's can carry.
  for (int i = 3; i < argc; ++i)
    uris[i - 3] = g_str_has_prefix(argv[i], "file://") ? g_strdup(argv[i]) : g_filename_to_uri(argv[i], NULL, NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
  GtkWidget* button = gtk_button_new_with_label("file");
  GtkTargetEntry target = {"text/uri-list", 0, 0};
  gtk_drag_source_set(button, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(button, "drag-data-get", G_CALLBACK(on_get), NULL);
  g_signal_connect(button, "drag-end", G_CALLBACK(on_end), NULL);
  gtk_container_add(GTK_CONTAINER(window), button);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  g_timeout_add(300, on_mapped, NULL);
  g_timeout_add_seconds(60, on_timeout, NULL);
  gtk_main();
  return 0;
}
