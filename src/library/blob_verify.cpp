#include "library/blob_verify.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "base/messages.h"
#include "base/unique_fd.h"
#include "format/stream.h"
#include "library/chunk_walk.h"
#include "library/layer.h"
#include "library/stored_chunks.h"
#include "platform/durable_files.h"
#include "platform/file_syscalls.h"

namespace mv::library {
namespace {

// Only whether a chunk opened matters here.
constexpr FaultMessages kFaults{msg::io, msg::blobCorrupt};

// One chunk to open: the stream and the chunk's index in it. The chunks of all
// streams are shared among the threads, so that one large file keeps both busy.
struct Task {
  std::size_t stream = 0;
  std::uint64_t chunk = 0;
};

// Reads the stream header and learns the length: nothing when the file cannot
// be read or no stream has this header or length.
std::optional<StreamStart> read_start(StreamToVerify& stream) {
  auto opened = open_regular_for_reading(stream.path);
  if (!opened) return std::nullopt;
  const UniqueFd fd(*opened);
  const auto facts = facts_of_open(fd.get());
  if (!facts) return std::nullopt;
  stream.stored_bytes = facts->size;
  const auto start = read_stream_start(fd.get(), facts->size);
  if (!start) return std::nullopt;
  stream.plain_size = start->layout.plain_size;
  return *start;
}

// The file of the stream a thread is reading, kept open across its chunks.
struct OpenStream {
  std::size_t stream = SIZE_MAX;
  std::optional<UniqueFd> fd;
};

class Verifier {
 public:
  Verifier(std::vector<StreamToVerify>& streams, Watch& watch) : streams_(streams), watch_(watch) {}

  void prepare() {
    starts_.resize(streams_.size());
    damaged_ = std::vector<std::atomic<bool>>(streams_.size());
    for (std::size_t i = 0; i < streams_.size(); ++i) {
      starts_[i] = read_start(streams_[i]);
      total_ += streams_[i].stored_bytes;
      if (!starts_[i]) {
        damaged_[i] = true;
        continue;
      }
      for (std::uint64_t c = 0; c < starts_[i]->layout.chunks; ++c) tasks_.push_back({i, c});
    }
  }

  // The caller's thread reports progress; the helper only works.
  void work(bool reporting) {
    DiscardChunks discard;
    OpenStream open;
    for (;;) {
      if (watch_.cancelled()) return;
      const std::size_t at = next_.fetch_add(1);
      if (at >= tasks_.size()) return;
      done_ += verify_chunk(tasks_[at], open, discard);
      if (reporting) watch_.progress(done_.load(), total_);
    }
  }

  void finish() {
    for (std::size_t i = 0; i < streams_.size(); ++i) streams_[i].damaged = damaged_[i].load();
  }

  std::uint64_t total() const { return total_; }

 private:
  // Walks the one chunk of the task; the stored bytes it accounts for.
  std::uint64_t verify_chunk(const Task& task, OpenStream& open, DiscardChunks& discard) {
    const StreamStart& start = *starts_[task.stream];
    const std::uint64_t length = start.layout.chunk(task.chunk).length;
    if (damaged_[task.stream].load()) return length;
    StreamToVerify& stream = streams_[task.stream];
    if (open.stream != task.stream) {
      auto opened = open_regular_for_reading(stream.path);
      open.fd.reset();
      open.fd.emplace(opened ? *opened : -1);
      open.stream = task.stream;
    }
    // A stream that cannot be read is as damaged as one that does not open.
    bool ok = open.fd->get() >= 0;
    if (ok) {
      ChunkFile file(open.fd->get());
      LayoutPlan plan(start.layout, task.chunk, task.chunk + 1);
      ChunkOpener opener(stream.key, start.prefix, as_bytes(stream.associated_data), task.chunk);
      ok = walk_chunks(file, plan, opener, discard, kFaults).has_value();
    }
    if (!ok) damaged_[task.stream] = true;
    return length;
  }

  std::vector<StreamToVerify>& streams_;
  Watch& watch_;
  std::vector<std::optional<StreamStart>> starts_;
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
