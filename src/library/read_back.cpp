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

namespace {

// What a fault in reading the file back means for the copy being checked.
constexpr FaultMessages kFaults{msg::io, msg::blobCorrupt};

}  // namespace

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
  UniqueFd reading(MV_TRY(or_fail(open_regular_for_reading(file), msg::io, "open_regular_for_reading")));
  // What is read back must be the file being written, not whatever the name
  // came to stand for in between.
  const auto read_facts = MV_TRY(or_fail(facts_of_open(reading.get()), msg::io, "facts_of_open"));
  const auto written_facts = MV_TRY(or_fail(facts_of_open(fd), msg::io, "facts_of_open"));
  if (!read_facts.same_file(written_facts)) return fail(msg::io);
  file_.emplace(std::move(reading));
  if (!digest_.start()) return fail(msg::io);
  waits_ = true;  // before the thread that reads it starts
  try {
    worker_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // Checked on the writer's thread instead: slower, same result.
    waits_ = false;
  }
  return {};
}

Status ReadBack::reached(std::uint64_t bytes, bool complete) {
  std::unique_lock lock(mutex_);
  in_file_ = bytes;
  complete_ = complete;
  if (!waits_) {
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
  const auto facts = MV_TRY(or_fail(facts_of_open(file_->get()), msg::io, "facts_of_open"));
  if (facts.size != in_file_) return fail(msg::blobCorrupt);
  StreamRead read;
  read.size = plain_;
  if (!digest_.finish(read.digest.emplace())) return fail(msg::io);
  return read;
}

// A complete stream too short for its header is still read, and fails as cut
// short: waiting for more would wait for ever.
bool ReadBack::header_there() const { return in_file_ >= kStreamHeaderSize || complete_; }

std::optional<StoredChunk> ReadBack::chunk_there() const {
  if (ended_) return std::nullopt;
  const std::uint64_t offset = checked_;
  if (complete_) {
    // The file's length says which chunk is the last. A stream that ended
    // where a checked chunk ended has lost its last one: length 0 fails.
    const std::uint64_t end = std::min(offset + kStoredChunkSize, std::max(offset, in_file_));
    return StoredChunk{offset, static_cast<std::size_t>(end - offset), end == in_file_ ? kLastChunk : kNotLastChunk};
  }
  // More follows: a whole chunk is not the last.
  if (in_file_ >= offset + kStoredChunkSize) return StoredChunk{offset, kStoredChunkSize, kNotLastChunk};
  return std::nullopt;
}

template <class There>
bool ReadBack::await(std::unique_lock<std::mutex>& lock, There there) {
  if (!waits_) return there();
  changed_.wait(lock, [&] { return stopping_ || there(); });
  return !stopping_;
}

std::optional<StoredChunk> ReadBack::next() {
  std::unique_lock lock(mutex_);
  std::optional<StoredChunk> chunk;
  if (!await(lock, [&] { return (chunk = chunk_there()).has_value(); })) return std::nullopt;
  return chunk;
}

Status ReadBack::check_header() {
  const auto prefix = read_stream_header_at(file_->get());
  if (!prefix) return fail(kFaults.of(prefix.error()));
  opener_.emplace(key_, *prefix, as_bytes(associated_data_));
  {
    std::lock_guard lock(mutex_);
    checked_ = kStreamHeaderSize;
  }
  changed_.notify_all();
  return {};
}

Status ReadBack::check_stream() {
  if (!opener_) {
    {
      std::unique_lock lock(mutex_);
      if (!await(lock, [this] { return header_there(); })) return {};
    }
    MV_TRY(check_header());
  }
  ChunkFile file(file_->get());
  return walk_chunks(file, *this, *opener_, *this, kFaults);
}

Status ReadBack::take(const StoredChunk& chunk, std::span<std::uint8_t> plain) {
  if (!digest_.update(plain)) return fail(msg::io);
  const std::uint64_t checked_to = chunk.offset + chunk.length;
  drop_behind(checked_to);
  {
    std::lock_guard lock(mutex_);
    checked_ = checked_to;
    plain_ += plain.size();
    if (chunk.last) ended_ = true;
  }
  changed_.notify_all();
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

void ReadBack::run() noexcept {
  const Status checked = check_stream();
  {
    std::lock_guard lock(mutex_);
    if (!checked) failure_ = checked.error();
  }
  changed_.notify_all();
}

Status ReadBack::check_here() {
  {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
  }
  const Status checked = check_stream();
  if (!checked) {
    std::lock_guard lock(mutex_);
    failure_ = checked.error();
  }
  return checked;
}

}  // namespace mv::library
