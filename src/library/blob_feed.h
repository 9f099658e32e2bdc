#pragma once
// A blob decrypted on the stream pipelines' helper thread while the caller
// already decodes the chunks that have arrived. Decrypting a large photograph
// takes a good part of the time its decoding takes; with two cores the decoder
// need not wait for it.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/secure.h"
#include "library/companion.h"
#include "library/layer.h"
#include "media/decode.h"
#include "platform/held_folder.h"

namespace mv::library {

class BlobFeed final : public media::ArrivingFile {
 public:
  // Starts reading the blob of `id` (associated data = the id). `files` and
  // `key` must outlive the feed.
  BlobFeed(const HeldFolder& files, std::string_view id, const Key32& key);
  ~BlobFeed() override;
  BlobFeed(const BlobFeed&) = delete;
  BlobFeed& operator=(const BlobFeed&) = delete;

  std::size_t await(std::size_t have) noexcept override;
  const std::uint8_t* data() const noexcept override { return base_; }
  bool whole() noexcept override;

  // Waits for the read to end; the whole plaintext, or the read's failure. The
  // arrived bytes must not be touched after this.
  Result<SecretBytes> finish();

 private:
  void read(const std::filesystem::path& blob, const Key32& key) noexcept;

  std::string id_;
  SecretBytes plaintext_;  // written by the reader only, until it has ended

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint8_t* base_ = nullptr;  // set once, before the first bytes arrive
  std::size_t arrived_ = 0;
  bool ended_ = false;
  std::optional<Message> failure_;  // the read's failure, once ended

  std::function<void()> reading_;  // the job; outlives the helper below
  Companion helper_;               // last: waits for the job before anything above goes
};

}  // namespace mv::library
