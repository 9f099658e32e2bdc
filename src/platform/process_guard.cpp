#include "platform/process_guard.h"
#include "platform/layer.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>

namespace mv::platform {

void forbid_core_dumps() noexcept {
  const rlimit none{0, 0};
  (void)::setrlimit(RLIMIT_CORE, &none);
  // Also covers a core_pattern that pipes dumps to a collector, which ignores
  // the size limit.
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void keep_out_of_swap_and_dumps(const void* data, std::size_t size) noexcept {
  if (data == nullptr || size == 0) return;
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<std::uintptr_t>(page_size);
  const auto first = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) & ~(page - 1);
  void* start = reinterpret_cast<void*>(first);
  // Both can fail (a small RLIMIT_MEMLOCK, an old kernel); the key still works.
  (void)::mlock(start, end - first);
  (void)::madvise(start, end - first, MADV_DONTDUMP);
}

}  // namespace mv::platform
