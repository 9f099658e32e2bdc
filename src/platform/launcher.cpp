#include "platform/launcher.h"
#include "platform/layer.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace mv::platform {
namespace {

// The program we start gets none of our standard streams. Its complaints (and
// xdg-open's) name the opened copy, and our stderr may go to the journal; our
// stdin carries the headless runner's requests, key text included.
class NullStreams {
 public:
  NullStreams() : fd_(::open("/dev/null", O_RDWR | O_CLOEXEC)) {}
  NullStreams(const NullStreams&) = delete;
  NullStreams& operator=(const NullStreams&) = delete;
  ~NullStreams() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool launch_with_gio(const std::string& uri) {
  NullStreams null;
  if (!null.ok()) return false;
  GFile* file = g_file_new_for_uri(uri.c_str());
  // The handler of the address's scheme, else of the local file's content type,
  // as g_app_info_launch_default_for_uri chooses it.
  GAppInfo* app = g_file_query_default_handler(file, nullptr, nullptr);
  g_object_unref(file);
  if (app == nullptr) return false;
  bool ok = false;
  if (G_IS_DESKTOP_APP_INFO(app)) {
    GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
    ok = g_desktop_app_info_launch_uris_as_manager_with_fds(G_DESKTOP_APP_INFO(app), &uris, nullptr,
                                                            G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                                                            null.fd(), null.fd(), null.fd(), nullptr) == TRUE;
  }
  g_object_unref(app);
  return ok;
}

// xdg-open reports failure through its exit status. Some desktops keep it
// running while the program starts; if it is still running after a while, a
// program was found and is starting.
bool launch_with_xdg_open(const std::string& uri) {
  NullStreams null;
  if (!null.ok()) return false;
  posix_spawn_file_actions_t streams;
  if (::posix_spawn_file_actions_init(&streams) != 0) return false;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    ::posix_spawn_file_actions_adddup2(&streams, null.fd(), fd);
  const char* argv[] = {"xdg-open", uri.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "xdg-open", &streams, nullptr, const_cast<char* const*>(argv), environ);
  ::posix_spawn_file_actions_destroy(&streams);
  if (spawned != 0) return false;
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

}  // namespace mv::platform
