#include "library/blob_verify.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/unique_fd.h"
#include "format/stream.h"
#include "library/layer.h"
#include "library/stored_chunks.h"
#include "platform/durable_files.h"
#include "platform/file_syscalls.h"

namespace mv::library {
namespace {

struct Layout {
  NoncePrefix prefix{};
  StoredLayout chunks;
};

// A stream to check: its chunks are shared among threads, so each is opened by
// its index. The opener refers to the StreamToVerify's key and associated data.
struct Checked {
  std::optional<ChunkOpener> opener;
  StoredLayout chunks;
};

// One chunk to open: the stream and the chunk's index in it.
struct Task {
  std::size_t stream = 0;
  std::uint64_t chunk = 0;
};

// Reads the stream header and learns the length: nothing when the file cannot
// be read or no stream has this header or length.
std::optional<Layout> read_layout(StreamToVerify& stream) {
  auto opened = open_regular_for_reading(stream.path);
  if (!opened) return std::nullopt;
  const UniqueFd fd(*opened);
  const auto facts = facts_of_open(fd.get());
  if (!facts) return std::nullopt;
  stream.stored_bytes = facts->size;
  const auto prefix = read_stream_header_at(fd.get());
  if (!prefix) return std::nullopt;
  const auto chunks = stored_layout(facts->size - kStreamHeaderSize);
  if (!chunks) return std::nullopt;
  stream.plain_size = chunks->plain_size;
  return Layout{*prefix, *chunks};
}

class Verifier {
 public:
  Verifier(std::vector<StreamToVerify>& streams, Watch& watch) : streams_(streams), watch_(watch) {}

  void prepare() {
    layouts_.resize(streams_.size());
    damaged_ = std::vector<std::atomic<bool>>(streams_.size());
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      auto layout = read_layout(streams_[i]);
      total_ += streams_[i].stored_bytes;
      if (!layout) {
        damaged_[i] = true;
        continue;
      }
      layouts_[i].opener.emplace(streams_[i].key, layout->prefix, as_bytes(streams_[i].associated_data));
      layouts_[i].chunks = layout->chunks;
      for (std::uint64_t c = 0; c < layout->chunks.chunks; ++c) tasks_.push_back({i, c});
    }
  }

  // The caller's thread reports progress; the helper only works.
  void work(bool reporting) {
    SecretBytes buffer;
    buffer.resize(kStoredChunkSize);
    std::optional<UniqueFd> fd;
    std::size_t open_stream = streams_.size();
    for (;;) {
      if (watch_.cancelled()) return;
      const std::size_t at = next_.fetch_add(1);
      if (at >= tasks_.size()) return;
      const Task task = tasks_[at];
      const auto length = verify_chunk(task, fd, open_stream, buffer.span());
      done_ += length;
      if (reporting) watch_.progress(done_.load(), total_);
    }
  }

  void finish() {
    for (std::size_t i = 0; i < streams_.size(); ++i) streams_[i].damaged = damaged_[i].load();
  }

  std::uint64_t total() const { return total_; }

 private:
  // The stored bytes this chunk accounts for.
  std::uint64_t verify_chunk(const Task& task, std::optional<UniqueFd>& fd, std::size_t& open_stream,
                             std::span<std::uint8_t> buffer) {
    const Checked& layout = layouts_[task.stream];
    const StoredChunk chunk = layout.chunks.chunk(task.chunk);
    if (damaged_[task.stream].load()) return chunk.length;
    StreamToVerify& stream = streams_[task.stream];
    if (open_stream != task.stream) {
      auto opened = open_regular_for_reading(stream.path);
      fd.reset();
      fd.emplace(opened ? *opened : -1);
      open_stream = task.stream;
    }
    // A stream that cannot be read is as damaged as one that does not open.
    const bool ok =
        fd->get() >= 0 && open_stored_chunk_at(fd->get(), task.chunk, chunk, *layout.opener, buffer).has_value();
    if (!ok) damaged_[task.stream] = true;
    return chunk.length;
  }

  std::vector<StreamToVerify>& streams_;
  Watch& watch_;
  std::vector<Checked> layouts_;
  std::vector<std::atomic<bool>> damaged_;
  std::vector<Task> tasks_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::uint64_t> done_{0};
  std::uint64_t total_ = 0;
};

}  // namespace

bool verify_streams(std::vector<StreamToVerify>& streams, Watch& watch) {
  Verifier verifier(streams, watch);
  verifier.prepare();
  {
    // A second core doubles the rate; without one (no thread to be had) the
    // caller's thread does all the work.
    std::optional<std::jthread> helper;
    try {
      helper.emplace([&verifier] { verifier.work(false); });
    } catch (const std::system_error&) {
    }
    verifier.work(true);
  }
  verifier.finish();
  if (watch.cancelled()) return false;
  watch.progress(verifier.total(), verifier.total());
  return true;
}

}  // namespace mv::library
