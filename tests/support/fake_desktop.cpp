/*
 * Builds a throwaway desktop on disk and points the XDG variables at it, so that a launcher finds
 * the fake program instead of the user's own. The constructor writes the program, registering adds
 * the desktop entry and the defaults list, and the environment is handed to a child or set in this
 * process. The launched program appends its argument to the record file, which the waiting method
 * polls. Install xdg-open before asking for the environment, since PATH is included only from then
 * on.
 */
#include "support/fake_desktop.h"
#include "support/test_layers.h"

#include <cstdlib>
#include <thread>

namespace mv::test {

FakeDesktop::FakeDesktop() {
  std::filesystem::create_directories(dir_ / "data/applications");
  std::filesystem::create_directories(dir_ / "config");
  std::filesystem::create_directories(dir_ / "system");
  const auto program = dir_ / "fake-open";
  // The argument is appended last and ends in a newline, which is how wait_for_record knows that a
  // record is complete.
  write_text(program, std::string("#!/bin/sh\necho \"") + kComplaint + " $1\"\necho \"" + kComplaint +
                          " $1\" >&2\nprintf '%s\\n' \"$1\" >> '" + record().string() + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

void FakeDesktop::register_default(const std::string& mime) {
  // The list grows with each call and both files are rewritten from it, so earlier registrations
  // survive. After text/plain and then text/html it reads "text/plain;text/html;", which becomes
  // two lines in the defaults.
  mime_list_ += mime + ";";
  write_text(dir_ / "data/applications/fake-open.desktop",
             "[Desktop Entry]\nType=Application\nName=Fake Open\nExec=" + (dir_ / "fake-open").string() +
                 " %u\nMimeType=" + mime_list_ + "\nNoDisplay=true\n");
  std::string defaults = "[Default Applications]\n";
  std::string::size_type start = 0, end = 0;
  // Each type is followed by a semicolon, so the last one is found too and nothing is left over
  // after the loop.
  while ((end = mime_list_.find(';', start)) != std::string::npos) {
    defaults += mime_list_.substr(start, end - start) + "=fake-open.desktop\n";
    start = end + 1;
  }
  write_text(dir_ / "config/mimeapps.list", defaults);
}

void FakeDesktop::install_xdg_open() {
  std::filesystem::create_directories(dir_ / "bin");
  // copy_file throws when its target exists, so this can be called only once per desktop.
  std::filesystem::copy_file(dir_ / "fake-open", dir_ / "bin/xdg-open");
  std::filesystem::permissions(dir_ / "bin/xdg-open", std::filesystem::perms::owner_all);
  xdg_open_ = true;
}

std::map<std::string, std::string> FakeDesktop::env() const {
  std::map<std::string, std::string> vars = {{"XDG_DATA_HOME", (dir_ / "data").string()},
                                             {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                                             {"XDG_DATA_DIRS", (dir_ / "system").string()}};
  if (xdg_open_) {
    const char* path = std::getenv("PATH");
    // The rest of PATH stays behind the fake folder, so that other programs are still found.
    vars["PATH"] = (dir_ / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  }
  return vars;
}

void FakeDesktop::apply_to_this_process() const {
  for (const auto& [name, value] : env()) ::setenv(name.c_str(), value.c_str(), 1);
}

std::string FakeDesktop::wait_for_record(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = read_text(record());
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Running out of time is not an error here: the caller gets whatever was recorded, possibly
  // nothing.
  return read_text(record());
}

}  // namespace mv::test
