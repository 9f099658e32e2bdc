#pragma once
// Checking a protected stream while it is being written: every chunk is read
// back from the file as soon as it is there (from the system's cache), opened
// under the stream's key and hashed, on a thread of its own. Hiding used to do
// this in a second pass after the writing; beside it, the check costs no more
// time than its own share of the cores.
//
// The check is the same as that second pass: the header is read from the file,
// every chunk authenticates with its index and last-chunk flag where the file's
// layout puts them, the file holds nothing past the last chunk, and the digest
// of what decrypts is returned for the caller to compare with what was read.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"
#include "base/secure.h"
#include "base/unique_fd.h"
#include "library/blob_stream.h"
#include "library/chunk_walk.h"
#include "library/companion.h"
#include "library/layer.h"

namespace mv::library {

// Itself the plan and the sink of the reading loop it runs on its thread: the
// plan waits for the writer to put each chunk in the file, and the sink hashes
// what opened and lets the writer run on.
class ReadBack final : public StreamFollower, private ChunkPlan, private ChunkSink {
 public:
  // How far the writer may run ahead of the check. Bounded so that what is
  // checked is still in the cache, not read again from the disk.
  static constexpr std::uint64_t kMostAhead = 32 * std::uint64_t{kStoredChunkSize};

  // `key` must outlive this.
  ReadBack(const Key32& key, std::string_view associated_data);
  ~ReadBack() override;  // stops the check where it is
  ReadBack(const ReadBack&) = delete;
  ReadBack& operator=(const ReadBack&) = delete;

  Status begun(const std::filesystem::path& file, int fd) override;
  Status reached(std::uint64_t bytes, bool complete) override;

  // Once the writer has synced the complete stream: waits for the last chunk's
  // check and says what decrypted, or why the copy is not good.
  Result<StreamRead> finish();

 private:
  // The reading loop's plan: the next chunk whose bytes are all in the file.
  // On the check's own thread it waits for one; on the writer's it takes only
  // what is there.
  std::optional<StoredChunk> next() override;
  std::span<std::uint8_t> room_for(const StoredChunk&) override { return chunk_.span(); }
  Status take(const StoredChunk& chunk, std::span<std::uint8_t> plain) override;

  // Whether the header can be read, and the next chunk there (locked).
  [[nodiscard]] bool header_there() const;
  [[nodiscard]] std::optional<StoredChunk> chunk_there() const;
  // Until `there` holds, or (false) the check is stopped; on the writer's
  // thread, whether it holds now.
  template <class There>
  bool await(std::unique_lock<std::mutex>& lock, There there);
  // Checks the header once it is there, then walks the chunks (unlocked).
  Status check_stream();
  Status check_header();
  void drop_behind(std::uint64_t checked_to) noexcept;
  void run() noexcept;
  // Checks what is in the file on the writer's thread, when no thread could be started.
  Status check_here();

  const Key32& key_;
  std::string associated_data_;
  std::optional<UniqueFd> file_;       // opened by begun()
  std::optional<ChunkOpener> opener_;  // once the header is read
  PlaintextDigest digest_;
  SecretBytes chunk_;          // held plaintext: wiped when released
  std::uint64_t dropped_ = 0;  // the cache holds none of the file before this
  bool waits_ = false;         // the check has a thread of its own, which waits for the writer

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t in_file_ = 0;  // what the writer said is there
  bool complete_ = false;
  std::uint64_t checked_ = 0;  // bytes of the file checked, header included
  std::uint64_t plain_ = 0;
  bool ended_ = false;  // the last chunk is checked
  std::optional<Message> failure_;
  bool stopping_ = false;
  // A plain thread: the fuzzing builds' libc++ 16 has no std::jthread.
  std::thread worker_;  // last: started once everything it uses exists
};

}  // namespace mv::library
