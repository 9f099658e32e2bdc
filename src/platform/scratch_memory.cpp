#include "platform/scratch_memory.h"

#include <sys/mman.h>

namespace mv::platform {
namespace {

constexpr std::size_t kBigPage = std::size_t{2} << 20;

std::size_t rounded_up(std::size_t size) noexcept { return (size + kBigPage - 1) / kBigPage * kBigPage; }

}  // namespace

std::uint8_t* map_scratch(std::size_t size) noexcept {
  if (size == 0 || size > SIZE_MAX - 2 * kBigPage) return nullptr;
  const std::size_t length = rounded_up(size);
  // One big page more than needed, so that the block can start on a big page's
  // edge; the slack on either side goes back at once.
  const std::size_t mapped = length + kBigPage;
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* const first = static_cast<std::uint8_t*>(raw);
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(first);
  auto* const start = first + ((kBigPage - address % kBigPage) % kBigPage);
  if (start > first) (void)::munmap(first, static_cast<std::size_t>(start - first));
  if (auto* const end = start + length; end < first + mapped)
    (void)::munmap(end, static_cast<std::size_t>(first + mapped - end));
  // Both are hints: without big pages the memory works the same, only slower.
  (void)::madvise(start, length, MADV_HUGEPAGE);
  (void)::madvise(start, length, MADV_DONTDUMP);
  return start;
}

void unmap_scratch(std::uint8_t* memory, std::size_t size) noexcept {
  if (memory != nullptr) (void)::munmap(memory, rounded_up(size));
}

void prefer_big_pages(void* block, std::size_t size) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  if (block == nullptr || size < 2 * kBigPage || begin > UINTPTR_MAX - size) return;
  const std::uintptr_t first = (begin + kBigPage - 1) / kBigPage * kBigPage;
  const std::uintptr_t last = (begin + size) / kBigPage * kBigPage;
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace mv::platform
