// The desktop app: one window showing the page, backed by the dispatcher.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/app_host.h"

namespace {

constexpr char kSystemAllocator[] = "Malloc=1";

// The web engine's own allocator keeps freed blocks to itself, the key text
// from the page included. Given this variable it uses the C library's instead,
// whose frees go through our wiping free (platform/heap), and its helper
// processes inherit it. The engine's libraries allocate from their own
// constructors, before main, and choose their allocator then; a setenv even
// from this pre-initialiser would not reach them, as the C library's start-up
// puts back the environment the program was given. So the program starts
// itself again with the variable, before any library's constructor has run.
// Should that fail, the app runs on without it.
void use_the_system_allocator(int, char** argv, char** envp) {
  std::vector<char*> env;
  for (char** entry = envp; *entry != nullptr; ++entry) {
    if (std::strcmp(*entry, kSystemAllocator) == 0) return;
    if (std::strncmp(*entry, "Malloc=", 7) != 0) env.push_back(*entry);
  }
  env.push_back(const_cast<char*>(kSystemAllocator));
  env.push_back(nullptr);
  ::execve("/proc/self/exe", argv, env.data());
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const kBeforeLibraries)(int, char**,
                                                                             char**) = use_the_system_allocator;

}  // namespace

int main() {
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
