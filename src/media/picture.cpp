/*
 * Manages the memory that decoded pixels live in: each thread keeps a few wiped buffers and lends
 * them out again before asking the system for new ones. A picture first has its dimensions checked
 * against the budget, then takes its buffer from the thread's pool or the heap. Releasing wipes
 * the bytes that may hold pixels and only then offers the buffer to the pool, so pooled memory
 * carries no old picture.
 */
#include "media/picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "base/secure.h"
#include "media/layer.h"
#include "platform/scratch_memory.h"

namespace mv::media {
namespace {

// Buffers kept per thread for the next picture. Larger ones go back to the system,
// so one huge preview does not stay resident.
constexpr std::size_t kKeepAtMost = std::size_t{64} << 20;
constexpr std::size_t kSpareSlots = 4;

struct Spare {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t capacity = 0;
};

struct SparePool {
  std::array<Spare, kSpareSlots> slots;
  ~SparePool() {
    // Already wiped when they were handed back.
    for (auto& s : slots) s.bytes.reset();
  }
};

// Being per thread, the pool needs no lock; a buffer released on another thread joins that
// thread's pool.
thread_local SparePool pool;

// The smallest kept buffer that holds `size`, if any.
Spare take_spare(std::size_t size) noexcept {
  Spare* best = nullptr;
  for (auto& s : pool.slots)
    if (s.bytes && s.capacity >= size && (best == nullptr || s.capacity < best->capacity)) best = &s;
  if (best == nullptr) return {};
  return std::exchange(*best, Spare{});
}

void give_spare(Spare spare) noexcept {
  if (spare.capacity > kKeepAtMost) return;
  // An empty slot wins, otherwise the smallest buffer is the candidate to go: with 10, 20, 30 and
  // 40 MiB kept, a 25 MiB newcomer replaces the 10, while an 8 MiB one is freed.
  Spare* slot = nullptr;
  for (auto& s : pool.slots) {
    if (!s.bytes) {
      slot = &s;
      break;
    }
    if (slot == nullptr || s.capacity < slot->capacity) slot = &s;
  }
  // Keep the larger of the newcomer and the smallest kept buffer.
  if (slot->bytes && slot->capacity >= spare.capacity) return;
  *slot = std::move(spare);
}

}  // namespace

// The source's counts must drop to zero with its pointer, or its next allocate() would trust a
// capacity it no longer has.
PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : bytes_(std::move(other.bytes_)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      high_water_(std::exchange(other.high_water_, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  if (this != &other) {
    // Assigning over bytes_ directly would free the old pixels unwiped.
    release();
    bytes_ = std::move(other.bytes_);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    high_water_ = std::exchange(other.high_water_, 0);
  }
  return *this;
}

bool PixelBuffer::allocate(std::size_t size) noexcept {
  if (size > capacity_) {
    // The old contents are gone from here on, even when this returns false.
    release();
    Spare spare = take_spare(size);
    if (!spare.bytes) {
      spare.bytes.reset(new (std::nothrow) std::uint8_t[size]);
      if (!spare.bytes) return false;
      spare.capacity = size;
      prefer_big_pages(spare.bytes.get(), size);
    }
    bytes_ = std::move(spare.bytes);
    capacity_ = spare.capacity;
  }
  size_ = size;
  // A smaller reuse keeps the older mark: after 900 bytes, then 300, the wipe still covers 900.
  high_water_ = std::max(high_water_, size);
  return true;
}

bool PixelBuffer::grow(std::size_t size) noexcept {
  if (size <= capacity_) {
    size_ = size;
    high_water_ = std::max(high_water_, size);
    return true;
  }
  // Built aside, so on failure the current bytes and size stay as they were.
  PixelBuffer larger;
  if (!larger.allocate(size)) return false;
  if (size_ != 0) std::memcpy(larger.data(), data(), size_);
  *this = std::move(larger);
  return true;
}

void PixelBuffer::release() noexcept {
  if (!bytes_) return;
  wipe(bytes_.get(), high_water_);
  give_spare(Spare{std::move(bytes_), capacity_});
  bytes_.reset();
  capacity_ = size_ = high_water_ = 0;
}

bool within_budget(std::uint64_t w, std::uint64_t h, std::uint64_t pixel_bytes) noexcept {
  if (w == 0 || h == 0 || pixel_bytes == 0) return false;
  // Each factor is below 2^32 and the budget is 2^29, so the divisions keep this exact.
  if (w > kDecodeBudget / pixel_bytes) return false;
  // For 20000 pixels of 3 bytes, a row takes 60000 bytes and at most 8947 rows fit.
  return h <= kDecodeBudget / (w * pixel_bytes);
}

bool Picture::allocate(std::uint32_t w, std::uint32_t h, std::uint8_t ch, std::uint8_t bps) noexcept {
  if (ch < 1 || ch > 4 || (bps != 1 && bps != 2)) return false;
  // Checked first, so the byte count computed below cannot overflow.
  if (!within_budget(w, h, std::uint64_t{ch} * bps)) return false;
  width = w;
  height = h;
  channels = ch;
  bytes_per_sample = bps;
  return pixels.allocate(std::size_t{w} * h * ch * bps);
}

}  // namespace mv::media
