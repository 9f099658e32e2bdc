#pragma once
// The native open, save and folder dialogs the page can call. Each answers with JSON
// text: a list of paths / a path, or null when the user cancels.
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "host/layer.h"
#include "host/raw_paths.h"

namespace mv::host {

using DialogDone = std::function<void(std::string json_answer)>;

class Dialogs {
 public:
  Dialogs(GtkWindow* parent, RawPaths& raw_paths) : parent_(parent), raw_paths_(raw_paths) {}

  // Several files, no folders, no filter.
  void open_files(const std::string& title, DialogDone done);
  // The user confirms before an existing file is replaced: restoring writes
  // exactly the chosen path.
  void save_file(const std::string& title, const std::string& proposed_name, DialogDone done);
  // One folder, which the user may create from the dialog: where a backup is
  // written or read from.
  void choose_folder(const std::string& title, DialogDone done);

 private:
  GtkWindow* parent_;
  RawPaths& raw_paths_;
};

#ifdef MARROWVALE_AUTOMATION_BUILD
// Under automation a test may answer dialogs itself: MARROWVALE_DIALOG_ANSWERS
// names a file whose lines are JSON answers, taken one per dialog from the top.
// Without such a line the real dialog opens.
bool take_queued_dialog_answer(std::string& answer);
#endif

}  // namespace mv::host
