// Every block that C++ code hands back to the heap is overwritten with zeros
// first. Secrets pass through buffers we do not own (a JSON parser's token
// buffer, a string that grew and left its old copy behind); wiping at release
// makes sure none of them outlives its use in freed memory. Linked into each
// executable directly, so that it replaces the library's operators.
#include <malloc.h>

#include <cstdlib>
#include <new>

#include "base/secure.h"

namespace {

void release(void* block) noexcept {
  if (block == nullptr) return;
  mv::wipe(block, ::malloc_usable_size(block));
  std::free(block);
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
