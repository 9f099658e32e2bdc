#include "library/read_back.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/messages.h"
#include "library/layer.h"
#include "library/stored_chunks.h"
#include "platform/file_syscalls.h"

namespace mv::library {
namespace fs = std::filesystem;

ReadBack::ReadBack(const Key32& key, std::string_view associated_data)
    : key_(key), associated_data_(associated_data), chunk_(kStoredChunkSize) {}

ReadBack::~ReadBack() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

Status ReadBack::begun(const fs::path& file, int fd) {
  auto opened = open_regular_for_reading(file);
  if (!opened) return fail(msg::io, opened.error(), "open_regular_for_reading");
  UniqueFd reading(*opened);
  // What is read back must be the file being written, not whatever the name
  // came to stand for in between.
  const auto read_facts = facts_of_open(reading.get());
  const auto written_facts = facts_of_open(fd);
  if (!read_facts || !written_facts || !read_facts->same_file(*written_facts)) return fail(msg::io);
  file_.emplace(std::move(reading));
  if (!digest_.start()) return fail(msg::io);
  try {
    worker_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // Checked on the writer's thread instead: slower, same result.
  }
  return {};
}

Status ReadBack::reached(std::uint64_t bytes, bool complete) {
  std::unique_lock lock(mutex_);
  in_file_ = bytes;
  complete_ = complete;
  if (!worker_.joinable()) {
    lock.unlock();
    return check_here();
  }
  changed_.notify_all();
  changed_.wait(lock, [this] { return failure_.has_value() || in_file_ - checked_ <= kMostAhead; });
  if (failure_) return std::unexpected(*failure_);
  return {};
}

Result<StreamRead> ReadBack::finish() {
  {
    std::unique_lock lock(mutex_);
    // Only the writer knows where the stream ends; without that there is nothing to wait for.
    if (!complete_ || !file_) return fail(msg::validate);
    changed_.wait(lock, [this] { return failure_.has_value() || ended_; });
    if (failure_) return std::unexpected(*failure_);
  }
  if (worker_.joinable()) worker_.join();
  // Nothing may follow the last chunk: the length read now is the synced file's.
  const auto facts = facts_of_open(file_->get());
  if (!facts) return fail(msg::io, facts.error(), "facts_of_open");
  if (facts->size != in_file_) return fail(msg::blobCorrupt);
  StreamRead read;
  read.size = plain_;
  if (!digest_.finish(read.digest.emplace())) return fail(msg::io);
  return read;
}

std::optional<ReadBack::Span> ReadBack::next_chunk() const {
  if (failure_ || ended_) return std::nullopt;
  if (!header_checked_) {
    // A complete stream too short for its header is still read, and fails as
    // cut short: waiting for more would wait for ever.
    if (in_file_ < kStreamHeaderSize && !complete_) return std::nullopt;
    return Span{0, kStreamHeaderSize, false};
  }
  const std::uint64_t offset = checked_;
  if (complete_) {
    // The file's length says which chunk is the last. A stream that ended
    // where a checked chunk ended has lost its last one: length 0 fails.
    const std::uint64_t end = std::min(offset + kStoredChunkSize, std::max(offset, in_file_));
    return Span{offset, end - offset, end == in_file_};
  }
  // More follows: a whole chunk is not the last.
  if (in_file_ >= offset + kStoredChunkSize) return Span{offset, kStoredChunkSize, false};
  return std::nullopt;
}

namespace {

// What a fault in reading the file back means for the copy being checked.
std::string_view fault_message(ChunkFault fault) {
  return fault == ChunkFault::unreadable ? msg::io : msg::blobCorrupt;
}

}  // namespace

Status ReadBack::check_header() {
  const auto prefix = read_stream_header_at(file_->get());
  if (!prefix) return fail(fault_message(prefix.error()));
  opener_.emplace(key_, *prefix, as_bytes(associated_data_));
  return {};
}

Status ReadBack::check(const Span& span) {
  if (span.offset == 0) return check_header();
  if (opener_->full()) return fail(msg::blobCorrupt);
  const StoredChunk chunk{span.offset, static_cast<std::size_t>(span.length), span.last};
  const auto plain = open_stored_chunk(file_->get(), chunk, *opener_, chunk_.span());
  if (!plain) return fail(fault_message(plain.error()));
  if (!digest_.update(*plain)) return fail(msg::io);
  drop_behind(span.offset + span.length);
  return {};
}

// What is checked is not read again. Its pages, once on the disk, can go and be
// reused for the chunks still to come, instead of keeping a copy of the whole
// file in the cache. Pages not yet written back stay; the hint never waits.
void ReadBack::drop_behind(std::uint64_t checked_to) noexcept {
  if (checked_to < dropped_ + 2 * kCacheStep) return;
  const std::uint64_t to = checked_to - kCacheStep;
  drop_cached(file_->get(), dropped_, to - dropped_);
  dropped_ = to;
}

// Called with the lock held, after a span's check.
void ReadBack::record(const Span& span, const Status& checked) {
  if (!checked) {
    failure_ = checked.error();
    return;
  }
  checked_ = span.offset + span.length;
  if (span.offset == 0) {
    header_checked_ = true;
    return;
  }
  plain_ += span.length - kTagSize;
  if (span.last) ended_ = true;
}

void ReadBack::run() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::optional<Span> span;
    changed_.wait(lock, [&] { return stopping_ || (span = next_chunk()).has_value(); });
    if (stopping_) return;
    lock.unlock();
    const auto checked = check(*span);
    lock.lock();
    record(*span, checked);
    changed_.notify_all();
    if (failure_ || ended_) return;
  }
}

Status ReadBack::check_here() {
  std::unique_lock lock(mutex_);
  while (const auto span = next_chunk()) {
    lock.unlock();
    const auto checked = check(*span);
    lock.lock();
    record(*span, checked);
  }
  if (failure_) return std::unexpected(*failure_);
  return {};
}

}  // namespace mv::library
