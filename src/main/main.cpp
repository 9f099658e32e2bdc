// The desktop app: one window showing the page, backed by the dispatcher.
#include <unistd.h>

#include <cstring>

#include "host/app_host.h"

namespace {

constexpr char kSystemAllocator[] = "Malloc=1";

// The web engine's own allocator keeps freed blocks to itself, the key text
// from the page included. With this variable it uses the C library's, whose
// frees go through our wiping free (platform/heap); its helper processes
// inherit it. The engine's libraries allocate from their constructors and
// pick their allocator once, and the C library resets the environment before
// those run, so setting it from here has no effect on this process: without
// it, the program starts itself again with it, before any library's
// constructor runs. Should that fail, the app runs as before.
void use_the_system_allocator(int, char** argv, char** envp) {
  std::size_t count = 0;
  for (char** entry = envp; *entry != nullptr; ++entry, ++count)
    if (std::strcmp(*entry, kSystemAllocator) == 0) return;
  char* env[count + 2];
  std::size_t kept = 0;
  for (char** entry = envp; *entry != nullptr; ++entry)
    if (std::strncmp(*entry, "Malloc=", 7) != 0) env[kept++] = *entry;
  env[kept++] = const_cast<char*>(kSystemAllocator);
  env[kept] = nullptr;
  ::execve("/proc/self/exe", argv, env);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const kBeforeLibraries)(int, char**, char**) =
    use_the_system_allocator;

}  // namespace

int main() { return mv::host::run(); }
