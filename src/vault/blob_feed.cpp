#include "vault/blob_feed.h"

#include <new>
#include <system_error>

#include "platform/stack_scrub.h"
#include "vault/messages.h"

namespace mv {
namespace {
constexpr bool kOwnThread = true;
}  // namespace

BlobFeed::BlobFeed(const std::filesystem::path& vault_dir, std::string_view id, const Key32& key,
                   std::uint64_t expected_size)
    : id_(id) {
  try {
    plaintext_.reserve(static_cast<std::size_t>(expected_size));
    room_ = static_cast<std::size_t>(expected_size);
    base_ = plaintext_.data();
  } catch (const std::bad_alloc&) {
    // No room up front: nothing arrives early, and finish() still has it all.
  } catch (const std::length_error&) {
  }
  const auto blob = blob_path(vault_dir, id_);
  try {
    reader_ = std::thread([this, blob, &key] { read(blob, key, kOwnThread); });
  } catch (const std::system_error&) {
    read(blob, key, !kOwnThread);  // no thread to be had: read it all now
  }
}

BlobFeed::~BlobFeed() {
  let_go();
  if (reader_.joinable()) reader_.join();
}

void BlobFeed::read(const std::filesystem::path& blob, const Key32& key, bool own_thread) noexcept {
  std::optional<Message> failure;
  try {
    Sink sink(*this);
    if (auto digest = read_protected_stream(blob, key, id_, sink); !digest) failure = digest.error();
  } catch (...) {
    failure = Message(msg::io);
  }
  {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
    ended_ = true;
  }
  changed_.notify_all();
  // Its dead frames held the cipher's state and plaintext; on the caller's thread
  // the command's own scrub clears them.
  if (own_thread) scrub_stack_below();
}

IoStatus BlobFeed::take(std::span<const std::uint8_t> bytes) {
  if (!overflowed_ && plaintext_.size() + bytes.size() > room_) {
    // Growing moves the buffer: stop the arrivals and wait until the caller no
    // longer reads what arrived.
    std::unique_lock lock(mutex_);
    overflowed_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !consumer_reading_; });
  }
  try {
    plaintext_.append(bytes);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  } catch (const std::length_error&) {
    return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
  }
  if (!overflowed_) {
    {
      std::lock_guard lock(mutex_);
      arrived_ = plaintext_.size();
    }
    changed_.notify_all();
  }
  return {};
}

std::size_t BlobFeed::await(std::size_t have) noexcept {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return arrived_ > have || ended_ || overflowed_; });
  if (arrived_ > have) return arrived_;
  if (overflowed_) {
    consumer_reading_ = false;
    changed_.notify_all();
  }
  return have;
}

bool BlobFeed::whole() noexcept {
  std::lock_guard lock(mutex_);
  return ended_ && !failure_ && !overflowed_;
}

bool BlobFeed::cut_short() noexcept {
  std::lock_guard lock(mutex_);
  return overflowed_;
}

void BlobFeed::let_go() noexcept {
  {
    std::lock_guard lock(mutex_);
    consumer_reading_ = false;
  }
  changed_.notify_all();
}

Result<SecretBytes> BlobFeed::finish() {
  let_go();
  if (reader_.joinable()) reader_.join();
  if (failure_) {
    plaintext_.clear();
    return std::unexpected(*failure_);
  }
  return std::move(plaintext_);
}

}  // namespace mv
