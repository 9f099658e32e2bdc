#pragma once
// A blob decrypted on a thread of its own while the caller already decodes the
// chunks that have arrived. Decrypting a large photograph takes a good part of
// the time its decoding takes; with two cores the decoder need not wait for it.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "vault/image_decode.h"
#include "vault/result.h"
#include "vault/secure.h"
#include "vault/stream.h"

namespace mv {

class BlobFeed final : public image::ArrivingFile {
 public:
  // Starts reading the blob of `id` as read_blob_to_memory does, reserving
  // `expected_size` bytes. `key` must outlive the feed.
  BlobFeed(const std::filesystem::path& vault_dir, std::string_view id, const Key32& key,
           std::uint64_t expected_size);
  ~BlobFeed() override;
  BlobFeed(const BlobFeed&) = delete;
  BlobFeed& operator=(const BlobFeed&) = delete;

  std::size_t await(std::size_t have) noexcept override;
  const std::uint8_t* data() const noexcept override { return base_; }
  bool whole() noexcept override;

  // Waits for the read to end; the whole plaintext, or the read's failure. The
  // arrived bytes must not be touched after this.
  Result<SecretBytes> finish();

  // True when the blob held more than the reserved room: past it the bytes stop
  // arriving (the buffer must move to grow), though finish() still has them all.
  bool cut_short() noexcept;

 private:
  class Sink final : public StreamSink {
   public:
    explicit Sink(BlobFeed& feed) noexcept : feed_(feed) {}
    IoStatus write(std::span<const std::uint8_t> bytes) override { return feed_.take(bytes); }
    IoStatus finish() override { return {}; }

   private:
    BlobFeed& feed_;
  };

  void read(const std::filesystem::path& blob, const Key32& key, bool own_thread) noexcept;
  IoStatus take(std::span<const std::uint8_t> bytes);
  void let_go() noexcept;

  std::string id_;
  SecretBytes plaintext_;
  const std::uint8_t* base_ = nullptr;  // plaintext_'s storage while it cannot move
  std::size_t room_ = 0;                // bytes that fit without moving it

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t arrived_ = 0;           // bytes the reader has handed over
  bool ended_ = false;                // the reader is done
  bool overflowed_ = false;           // more bytes than room_: arrivals stopped
  bool consumer_reading_ = true;      // the caller may still read the arrived bytes
  std::optional<Message> failure_;    // the read's failure, once ended

  std::thread reader_;
};

}  // namespace mv
