/*
 * Runs the file choosers without blocking and turns what the user picks into JSON text. A dialog
 * call first tries a queued test answer; failing that, it builds a chooser and passes it to show
 * with a heap-allocated Pending. The main loop later delivers the response to on_response, which
 * reads the chooser, calls the caller's callback and frees both.
 */
#include "host/dialogs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/automation.h"
#include "host/layer.h"

namespace mv::host {
namespace {

// The paths are UTF-8 by now (RawPaths); a queued test answer may not be.
std::string dump(const nlohmann::json& value) {
  // Bad UTF-8 becomes the replacement character; the default handler would throw, here inside a
  // GTK signal handler.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// What a dialog carries from show to on_response. The RawPaths is the caller's and must outlive
// the open dialog.
struct Pending {
  DialogDone done;
  bool multiple;
  RawPaths& raw_paths;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the ownership that show gave up, so this handler may run just once per dialog.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  nlohmann::json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (pending->multiple) {
      answer = nlohmann::json::array();
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* n = names; n != nullptr; n = n->next)
        answer.push_back(pending->raw_paths.for_page(static_cast<char*>(n->data)));
      g_slist_free_full(names, g_free);
      // One chosen file still answers as a list of one; no file at all answers null, like a
      // cancel.
      if (answer.empty()) answer = nullptr;
    } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
      answer = pending->raw_paths.for_page(name);
      g_free(name);
    }
  }
  g_object_unref(dialog);
  pending->done(dump(answer));
}

void show(GtkFileChooserNative* dialog, Pending* pending) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Moves from done only when it returns true, so on false the caller can still hand it to the real
// dialog.
bool answered_by_test(DialogDone& done) {
#ifdef MARROWVALE_AUTOMATION_BUILD
  std::string answer;
  if (automation_requested() && take_queued_dialog_answer(answer)) {
    done(std::move(answer));
    return true;
  }
#endif
  (void)done;
  return false;
}

}  // namespace

void Dialogs::open_files(const std::string& title, DialogDone done) {
  if (answered_by_test(done)) return;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  show(dialog, new Pending{std::move(done), true, raw_paths_});
}

void Dialogs::save_file(const std::string& title, const std::string& proposed_name, DialogDone done) {
  if (answered_by_test(done)) return;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  // Without this a remote place could be chosen, which has no local path for on_response to read.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), proposed_name.c_str());
  show(dialog, new Pending{std::move(done), false, raw_paths_});
}

void Dialogs::choose_folder(const std::string& title, DialogDone done) {
  if (answered_by_test(done)) return;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
  show(dialog, new Pending{std::move(done), false, raw_paths_});
}

#ifdef MARROWVALE_AUTOMATION_BUILD
// Takes the first line off the queue file: with the lines null and "/tmp/a", this dialog gets null
// and the file keeps "/tmp/a". An empty first line is left in place and counts as no answer.
bool take_queued_dialog_answer(std::string& answer) {
  const char* queue = std::getenv("MARROWVALE_DIALOG_ANSWERS");
  if (queue == nullptr || *queue == '\0') return false;
  std::ifstream in(queue);
  if (!in) return false;
  std::string first;
  if (!std::getline(in, first) || first.empty()) return false;
  std::stringstream rest;
  rest << in.rdbuf();
  in.close();
  // Opening for writing empties the file, so the remaining lines were read into memory first.
  std::ofstream(queue, std::ios::trunc) << rest.str();
  // Parsing without exceptions: a line that is not JSON is used up all the same and answers as a
  // cancel.
  const auto parsed = nlohmann::json::parse(first, nullptr, false);
  answer = parsed.is_discarded() ? "null" : dump(parsed);
  return true;
}
#endif

}  // namespace mv::host
