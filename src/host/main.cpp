// The desktop app: one window showing the page, backed by the dispatcher.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/app_host.h"
#include "host/engine_environment.h"

namespace {

constexpr char kSystemAllocator[] = "Malloc=1";

// Under WebDriver, in the end-to-end tests' own build only.
bool automation_asked(char** envp) {
#ifdef MARROWVALE_AUTOMATION_BUILD
  for (char** entry = envp; *entry != nullptr; ++entry)
    if (std::strcmp(*entry, "MARROWVALE_AUTOMATION=1") == 0) return true;
#else
  (void)envp;
#endif
  return false;
}

// The program starts itself again with the environment the web engine must
// have, before any library's constructor has run, so that neither the engine's
// libraries in this process nor its helper processes ever see another one:
//
// The engine's own allocator keeps freed blocks to itself, the key text from
// the page included. Given Malloc=1 it uses the C library's instead, whose
// frees go through our wiping free (platform/heap), and its helper processes
// inherit it. The engine's libraries allocate from their own constructors,
// before main, and choose their allocator then; a setenv even from this
// pre-initialiser would not reach them, as the C library's start-up puts back
// the environment the program was given.
//
// The variables engine_environment.h names are left out: a remote inspector
// anyone on the machine could attach to, a weakened sandbox.
//
// Should the exec fail, the app runs on, and main removes what it still can.
void prepare_environment(int, char** argv, char** envp) {
  const bool automation = automation_asked(envp);
  std::vector<char*> env;
  bool has_allocator = false, changed = false;
  for (char** entry = envp; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text == kSystemAllocator && !has_allocator) {
      has_allocator = true;
    } else if (mv::host::entry_name(text) == "Malloc" || mv::host::engine_refuses(text, automation)) {
      changed = true;
      continue;
    }
    env.push_back(*entry);
  }
  if (!has_allocator) env.push_back(const_cast<char*>(kSystemAllocator));
  if (has_allocator && !changed) return;
  env.push_back(nullptr);
  ::execve("/proc/self/exe", argv, env.data());
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const kBeforeLibraries)(int, char**, char**) = prepare_environment;

// Only after a failed exec is anything left to remove; the engine reads these
// when its first web context is made, and its helpers are started later still.
void remove_refused_variables() {
  const bool automation = automation_asked(environ);
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (mv::host::engine_refuses(*entry, automation)) names.emplace_back(mv::host::entry_name(*entry));
  for (const std::string& name : names) ::unsetenv(name.c_str());
}

// Read by the engine each time it starts a web process, so main is early enough.
void replace_unreachable_session_bus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr) return;
  const std::string folder(mv::host::bus_folder_bound(address));
  if (!folder.empty() && ::access(folder.c_str(), F_OK) != 0)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", mv::host::kNoSessionBus, 1);
}

}  // namespace

int main() {
  remove_refused_variables();
  replace_unreachable_session_bus();
  // The engine in this process chose its allocator before main, and keeps the
  // C library's. Its helper processes, started later with this environment,
  // need not: they do not link our wiping free, so the C library's heap wipes
  // nothing there, and the web process on it kept the high-water mark of every
  // burst of garbage (hundreds of MiB after one scroll through a large folder)
  // where the engine's own allocator gives emptied pages back to the system.
  // What the page held dies with its process, which locking replaces.
  ::unsetenv("Malloc");
  return mv::host::run();
}
