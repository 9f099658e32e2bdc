#pragma once
// A private desktop for launcher tests: XDG data, config and data-dirs folders
// under a temporary folder, with a fake program registered as the default
// handler of a MIME type or URI scheme. The program records its argument.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "support/temp_dir.h"

namespace mv::test {

class FakeDesktop {
 public:
  FakeDesktop();
  // Registers a program as the default for `mime` (for example
  // "x-scheme-handler/https" or "text/plain") that appends its argument to record().
  void register_default(const std::string& mime);
  // XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_DATA_DIRS pointing into this desktop.
  std::map<std::string, std::string> env() const;
  // Sets those variables in this process (before GIO first reads them).
  void apply_to_this_process() const;
  std::filesystem::path record() const { return dir_ / "launched.txt"; }
  // The recorded arguments, waiting up to `timeout` for the first one.
  std::string wait_for_record(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string mime_list_;
};

}  // namespace mv::test
