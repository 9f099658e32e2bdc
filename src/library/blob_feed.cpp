#include "library/blob_feed.h"

#include "base/messages.h"
#include "library/blob_stream.h"
#include "library/layer.h"
#include "library/stream_io.h"
#include "platform/stack_scrub.h"

namespace mv::library {

// Without a thread to be had, the helper runs the read at once: slower, same result.
BlobFeed::BlobFeed(const HeldFolder& files, std::string_view id, const Key32& key)
    : id_(id), reading_([this, blob = blob_path(files, id), &key] { read(blob, key); }) {
  helper_.submit(reading_);
}

BlobFeed::~BlobFeed() { helper_.wait(); }

void BlobFeed::read(const std::filesystem::path& blob, const Key32& key) noexcept {
  std::optional<Message> failure;
  try {
    const auto arrived = [this](std::span<const std::uint8_t> plaintext) {
      {
        std::lock_guard lock(mutex_);
        if (base_ == nullptr) base_ = plaintext.data();
        arrived_ = plaintext.size();
      }
      changed_.notify_all();
    };
    if (auto read = read_protected_stream_whole(blob, key, id_, plaintext_, arrived); !read) failure = read.error();
  } catch (...) {
    failure = Message(msg::io);
  }
  {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
    ended_ = true;
  }
  changed_.notify_all();
  // Its dead frames held the cipher's state. (Run on the caller's thread, this
  // clears only what lies below it, which is dead there too.)
  scrub_stack_below();
}

std::size_t BlobFeed::await(std::size_t have) noexcept {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return arrived_ > have || ended_; });
  return arrived_ > have ? arrived_ : have;
}

bool BlobFeed::whole() noexcept {
  std::lock_guard lock(mutex_);
  return ended_ && !failure_;
}

Result<SecretBytes> BlobFeed::finish() {
  helper_.wait();
  if (failure_) {
    plaintext_.clear();
    return std::unexpected(*failure_);
  }
  return std::move(plaintext_);
}

}  // namespace mv::library
