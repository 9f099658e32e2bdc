#pragma once
// Protected streams as files: writing one from a source, with the digest of
// what was read, and reading one back chunk by chunk into a sink, or whole into
// memory. The format itself is format/stream.h; this is the I/O around it,
// pipelined on a second thread where that pays.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "base/secure.h"
#include "format/stream.h"
#include "library/layer.h"
#include "library/stream_io.h"

namespace mv::library {

// Whether a reader hashes what it decrypts. Only a caller that compares the
// digest with another needs it; authentication of every chunk does not depend on it.
enum class Digest { compute, skip };

struct StreamWritten {
  std::uint64_t size = 0;  // bytes actually read from the source
  Sha256 digest{};         // of those bytes
};

// Something that follows a stream while it is written, such as a check that
// reads each chunk back (library/read_back.h). Called on the writing thread.
class StreamFollower {
 public:
  virtual ~StreamFollower() = default;
  // The stream's file was created at `file`; `fd` is the writer's descriptor.
  virtual Status begun(const std::filesystem::path& file, int fd) = 0;
  // The first `bytes` bytes of the stream are in the file (not yet synced);
  // `complete` when they are the whole stream. A failure stops the writer,
  // which returns it.
  virtual Status reached(std::uint64_t bytes, bool complete) = 0;
};

// Writes the whole source as a protected stream at `destination` (created 0600 as
// a new file; what stood under the name is unlinked) and forces it to the disk. On failure the partial destination is
// left for the caller to remove. A follower hears of every chunk as soon as it
// is in the file, and of the whole stream before the closing sync, so that its
// work overlaps that wait. The digest is taken on the caller's thread as the
// source is read.
Result<StreamWritten> write_protected_stream(ByteSource& source, const std::filesystem::path& destination,
                                             const Key32& key, std::string_view associated_data,
                                             StreamFollower* follower = nullptr);
Result<StreamWritten> write_protected_stream(std::span<const std::uint8_t> source,
                                             const std::filesystem::path& destination, const Key32& key,
                                             std::string_view associated_data);

// The digest comes first so that the struct ends without padding: libc++ 16's
// std::expected keeps its has-value flag in a value's tail padding, where
// copying the value overwrites it (the fuzzing builds use that library).
struct StreamRead {
  std::optional<Sha256> digest;  // of the plaintext, unless skipped
  std::uint64_t size = 0;        // plaintext bytes handed to the sink
};

// Decrypts and authenticates the stream chunk by chunk, handing each plaintext
// chunk to the sink. What the sink received before a failure is the caller's to
// discard.
Result<StreamRead> read_protected_stream(const std::filesystem::path& stream, const Key32& key,
                                         std::string_view associated_data, StreamSink& sink,
                                         CachePolicy cache = CachePolicy::keep, Digest digest = Digest::compute);

// The whole plaintext of a blob (associated data = the id). `expected_size` only
// sizes the buffer up front; a blob that decrypts to another length is still
// returned whole.
Result<SecretBytes> read_blob_to_memory(const std::filesystem::path& vault_dir, std::string_view id, const Key32& key,
                                        std::uint64_t expected_size);

// Decrypts a whole stream into `out`, each chunk in place where its plaintext
// belongs: the file's length says how large the plaintext is and which chunk is
// the last, so no chunk buffer, copy or look-ahead is needed. After each chunk,
// `arrived` sees the plaintext so far; its storage does not move until this
// returns. Failures are read_protected_stream's; no digest is taken. What `out`
// holds after a failure is the caller's to wipe.
Status read_protected_stream_whole(const std::filesystem::path& stream, const Key32& key,
                                   std::string_view associated_data, SecretBytes& out,
                                   const std::function<void(std::span<const std::uint8_t>)>& arrived);

}  // namespace mv::library
