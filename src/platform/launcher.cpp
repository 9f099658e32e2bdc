#include "platform/launcher.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace mv {
namespace {

bool launch_with_gio(const std::string& uri) {
  GError* error = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return ok == TRUE;
}

// xdg-open reports failure through its exit status. Some desktops keep it
// running while the program starts; if it is still running after a while, a
// program was found and is starting.
bool launch_with_xdg_open(const std::string& uri) {
  const char* argv[] = {"xdg-open", uri.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Leave it running; a detached reaper collects it when it ends.
  std::thread([pid] {
    int ignored = 0;
    ::waitpid(pid, &ignored, 0);
  }).detach();
  return true;
}

}  // namespace

bool launch_default_for_uri(std::string_view uri) {
  const std::string text(uri);
  return launch_with_gio(text) || launch_with_xdg_open(text);
}

bool launch_default_for_file(const std::filesystem::path& file) {
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (uri == nullptr) return false;
  const bool ok = launch_default_for_uri(uri);
  g_free(uri);
  return ok;
}

}  // namespace mv
