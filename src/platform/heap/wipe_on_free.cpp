// Every block handed back to the heap is overwritten with zeros first, whether
// C++ code deletes it or C code (GLib, the web engine routed to the system
// allocator) frees it. Secrets pass through buffers we do not own (a JSON
// parser's token buffer, a string that grew and left its old copy behind, the
// web engine's copy of a message from the page); wiping at release makes sure
// none of them outlives its use in freed memory. Linked into each executable
// directly: symbols of the executable come first in the dynamic linker's
// search, so these replace the C library's free and realloc for every shared
// library as well as the C++ operators.
#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/secure.h"

extern "C" {
// The C library's own entry points, which it exports for allocators that wrap it.
void __libc_free(void* block) noexcept;
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;
}

namespace {

// A block the C library took straight from mmap goes straight back to the
// kernel, which hands out only zeroed pages: wiping it first would only touch
// (and so commit) pages that were perhaps never used. The flag is bit 1 of the
// chunk's size word, just before the block.
bool mapped_on_its_own(void* block) noexcept {
  std::size_t size_word = 0;
  std::memcpy(&size_word, static_cast<char*>(block) - sizeof(std::size_t), sizeof size_word);
  return (size_word & 2u) != 0;
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  if (!mapped_on_its_own(block)) mv::base::wipe(block, ::malloc_usable_size(block));
  __libc_free(block);
}

// The C library's realloc would release the old block (or the tail it cuts
// off) without wiping it.
void* resize(void* block, std::size_t size) noexcept {
  if (block == nullptr) return __libc_malloc(size);
  if (size == 0) {
    release(block);
    return nullptr;
  }
  // Moved by mremap or copied out; either way its old pages go back to the kernel.
  if (mapped_on_its_own(block)) return __libc_realloc(block, size);
  const std::size_t held = ::malloc_usable_size(block);
  // Shrinking by up to half keeps the block as it is; the unused tail is wiped.
  if (size <= held && size >= held / 2) {
    mv::base::wipe(static_cast<char*>(block) + size, held - size);
    return block;
  }
  void* moved = __libc_malloc(size);
  if (moved == nullptr) return nullptr;  // the old block stays valid, as realloc promises
  std::memcpy(moved, block, size < held ? size : held);
  release(block);
  return moved;
}

void* acquire(std::size_t size) {
  for (;;) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* acquire_aligned(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  for (;;) {
    void* block = nullptr;
    if (::posix_memalign(&block, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) == 0)
      return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

extern "C" void free(void* block) noexcept { release(block); }
extern "C" void* realloc(void* block, std::size_t size) noexcept { return resize(block, size); }

void* operator new(std::size_t size) { return acquire(size); }
void* operator new[](std::size_t size) { return acquire(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return acquire(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return acquire(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t a) { return acquire_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return acquire_aligned(size, a); }

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
