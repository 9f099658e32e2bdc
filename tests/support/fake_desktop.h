#pragma once
// A private desktop for launcher tests: XDG data, config and data-dirs folders
// under a temporary folder, with a fake program registered as the default
// handler of a MIME type or URI scheme. The program records its argument, after
// complaining about it on its stdout and stderr as real programs do.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.h"
#include "support/test_layers.h"

namespace mv::test {

class FakeDesktop {
 public:
  FakeDesktop();
  // Registers a program as the default for `mime` (for example
  // "x-scheme-handler/https" or "text/plain") that appends its argument to record().
  void register_default(const std::string& mime);
  // Puts the same program first on PATH as xdg-open, the launcher's fallback
  // for a type with no default program.
  void install_xdg_open();
  // XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_DATA_DIRS pointing into this desktop,
  // and PATH once xdg-open is installed.
  std::map<std::string, std::string> env() const;
  // Sets those variables in this process (before GIO first reads them).
  void apply_to_this_process() const;
  std::filesystem::path record() const { return dir_ / "launched.txt"; }
  // The recorded arguments, waiting up to `timeout` for the first one.
  std::string wait_for_record(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  const std::filesystem::path& root() const { return dir_.path(); }
  // What the program writes to its stdout and stderr before its record.
  static constexpr const char* kComplaint = "fake-open: cannot show";

 private:
  TempDir dir_;
  std::string mime_list_;
  bool xdg_open_ = false;
};

}  // namespace mv::test
