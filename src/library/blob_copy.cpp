#include "library/blob_copy.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

#include "base/messages.h"
#include "base/unique_fd.h"
#include "library/blob_verify.h"
#include "library/hide.h"
#include "library/layer.h"
#include "library/stream_io.h"
#include "platform/file_syscalls.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

// Copies are checked and named in batches: one folder sync covers a batch,
// and its checks overlap the writeback of its copies. The bounds keep what a
// kill throws away small and the open descriptors few.
constexpr std::size_t kBatchFiles = 256;
constexpr std::uint64_t kBatchBytes = 64ull << 20;
constexpr std::size_t kCopyBuffer = 1 << 20;

// A copy written in full but not yet checked, synced or named.
struct Written {
  std::size_t blob;  // its place in the caller's list
  UniqueFd fd;
  fs::path transient;
};

void close_quietly(UniqueFd& fd) {
  if (fd.valid()) (void)fd.close();
}

// Writes the blob's bytes to `transient` and answers its descriptor. A source
// that cannot be opened or read answers nothing, which only marks it damaged;
// a write that fails is the caller's failure. The caller removes `transient`
// in both cases.
Result<std::optional<UniqueFd>> write_copy(const fs::path& from, const fs::path& transient,
                                           std::vector<std::uint8_t>& buffer, Watch& watch, ProgressStretch stretch,
                                           std::uint64_t& copied_so_far, std::string_view write_failure) {
  auto opened = open_regular_for_reading(from);
  if (!opened) return std::nullopt;
  UniqueFd in(*opened);
  auto created = create_private_file(transient, Creation::replace);
  if (!created) return fail(write_failure, created.error(), "create_private_file");
  UniqueFd out = std::move(*created);
  FdSource file(in.get(), CachePolicy::drop_behind);
  WatchedSource source(file, watch, {stretch.start + copied_so_far, stretch.total, 1});
  // Kept in the cache: the check reads the copy back at once.
  FileSink sink(out.get(), CachePolicy::write_early);
  std::uint64_t length = 0;
  for (;;) {
    auto n = source.read_some(buffer);
    if (!n) {
      if (n.error() == cancelled_error()) return fail(msg::cancelled);
      return std::nullopt;
    }
    if (*n == 0) break;
    copied_so_far += *n;
    length += *n;
    MV_TRY(or_fail(sink.write({buffer.data(), *n}), write_failure, "write"));
  }
  MV_TRY(or_fail(sink.flush(), write_failure, "write"));
  // On its way to the disk while the batch is written and checked, so that
  // the sync that names it finds little left to wait for.
  start_writeback(out.get(), 0, length);
  return std::optional<UniqueFd>(std::move(out));
}

void drop_written(std::vector<Written>& batch) {
  for (auto& written : batch) {
    close_quietly(written.fd);
    (void)remove_file(written.transient);
  }
  batch.clear();
}

// Checks each copy of the batch as the backup holds it, then syncs and names
// the sound ones and syncs the folder once for all of them.
Status settle_batch(std::vector<Written>& batch, std::vector<BlobToCopy>& blobs, const platform::HeldFolder& files,
                    std::string_view write_failure) {
  if (batch.empty()) return {};
  std::vector<StreamToVerify> checks;
  checks.reserve(batch.size());
  for (const auto& written : batch) {
    const BlobToCopy& blob = blobs[written.blob];
    checks.push_back({written.transient, blob.key, blob.id});
  }
  Watch unwatched;  // a batch is short; the copy's own progress covers it
  (void)verify_streams(checks, unwatched);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    Written& written = batch[i];
    BlobToCopy& blob = blobs[written.blob];
    if (checks[i].damaged) {
      blob.damaged = true;
      close_quietly(written.fd);
      (void)remove_file(written.transient);
      continue;
    }
    if (auto synced = sync_file(written.fd.get()); !synced) {
      const auto cause = synced.error();
      drop_written(batch);
      return fail(write_failure, cause, "sync_file");
    }
    if (!written.fd.close()) {
      const auto cause = platform::last_error();
      drop_written(batch);
      return fail(write_failure, cause, "close");
    }
    const fs::path final_name = blob_path(files, blob.id);
    if (auto renamed = rename_file(written.transient, final_name); !renamed) {
      const auto cause = renamed.error();
      drop_written(batch);
      return fail(write_failure, cause, "rename");
    }
    blob.bytes = checks[i].stored_bytes;
    blob.copied = true;
  }
  batch.clear();
  if (auto synced = sync_directory(files.path()); !synced && !sync_unsupported(synced.error()))
    return fail(write_failure, synced.error(), "sync_directory");
  return {};
}

// Settles one batch on a thread of its own while the next is copied, so that
// its check and syncs overlap that copy's reading and writing. One batch at a
// time: handing over the next waits for the one before. Without a thread the
// batch is settled on the caller's.
class BatchSettler {
 public:
  BatchSettler(std::vector<BlobToCopy>& blobs, const platform::HeldFolder& files, std::string_view write_failure)
      : blobs_(blobs), files_(files), write_failure_(write_failure) {}
  BatchSettler(const BatchSettler&) = delete;
  BatchSettler& operator=(const BatchSettler&) = delete;
  ~BatchSettler() { (void)wait(); }

  // The earlier batch's failure, if it had one; the new batch is then dropped.
  Status hand_over(std::vector<Written> batch) {
    if (auto earlier = wait(); !earlier) {
      drop_written(batch);
      return earlier;
    }
    pending_ = std::move(batch);
    try {
      worker_ = std::jthread([this] { outcome_ = settle_guarded(); });
    } catch (...) {
      outcome_ = settle_guarded();
    }
    return {};
  }

  // Until the batch handed over last is settled; its outcome.
  Status wait() {
    if (worker_.joinable()) worker_.join();
    Status outcome = std::move(outcome_);
    outcome_ = {};
    return outcome;
  }

 private:
  // An exception on the worker would end the process: it fails the backup instead.
  Status settle_guarded() noexcept {
    try {
      return settle_batch(pending_, blobs_, files_, write_failure_);
    } catch (...) {
      drop_written(pending_);
      return fail(write_failure_);
    }
  }

  std::vector<BlobToCopy>& blobs_;
  const platform::HeldFolder& files_;
  std::string_view write_failure_;
  std::vector<Written> pending_;
  Status outcome_;
  std::jthread worker_;
};

}  // namespace

Status copy_blobs(std::vector<BlobToCopy>& blobs, const platform::HeldFolder& files, Watch& watch,
                  ProgressStretch stretch, std::string_view write_failure) {
  std::vector<std::uint8_t> buffer(kCopyBuffer);
  std::vector<Written> batch;
  std::uint64_t batch_bytes = 0;
  std::uint64_t copied_so_far = 0;
  BatchSettler settler(blobs, files, write_failure);
  auto stop = [&](Error error) -> Status {
    drop_written(batch);
    (void)settler.wait();
    return std::unexpected(std::move(error));
  };
  for (std::size_t i = 0; i < blobs.size(); ++i) {
    BlobToCopy& blob = blobs[i];
    if (watch.cancelled()) return stop(Error(msg::cancelled));
    const fs::path transient = files.path() / (blob.id + std::string(kPartialExtension));
    const std::uint64_t before = copied_so_far;
    auto written = write_copy(blob.from, transient, buffer, watch, stretch, copied_so_far, write_failure);
    if (!written || !*written) (void)remove_file(transient);
    if (!written) return stop(written.error());
    if (!*written) {
      blob.damaged = true;
      continue;
    }
    batch.push_back({i, std::move(**written), transient});
    batch_bytes += copied_so_far - before;
    if (batch.size() >= kBatchFiles || batch_bytes >= kBatchBytes) {
      if (auto handed = settler.hand_over(std::move(batch)); !handed) return stop(handed.error());
      batch.clear();
      batch_bytes = 0;
    }
  }
  if (auto handed = settler.hand_over(std::move(batch)); !handed) return stop(handed.error());
  return settler.wait();
}

}  // namespace mv::library
