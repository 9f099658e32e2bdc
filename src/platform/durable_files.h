#pragma once
// File-system steps the vault needs to survive a crash: whole-file reads, writes
// forced to the disk, and renames made durable by syncing their folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

#include "base/secure.h"
#include "platform/layer.h"

namespace mv::platform {

namespace fs = std::filesystem;

using IoStatus = std::expected<void, std::error_code>;

// Mode of every file the vault writes, and of its folders.
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kPrivateDirMode = 0700;

// The transient sibling of `target`: the extension replaced by ".tmp" (added when
// there is none). "vault.json" -> "vault.tmp", "index.vq" -> "index.tmp".
fs::path transient_path(const fs::path& target);

// Writes `bytes` to the transient sibling (created 0600 as a new file), forces it
// to the disk, renames it over `target` and syncs the folder. A transient file
// left by a failure is unlinked by the next write, never written through.
IoStatus write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes);

// Creates `dir` and its missing parents with mode 0700.
IoStatus create_private_dirs(const fs::path& dir);

// Makes a completed rename or unlink in `dir` durable.
IoStatus sync_directory(const fs::path& dir);

// Opens a file of the vault's own for reading: never through a link, never
// blocking (a FIFO planted under the name would hang the reader under the
// state lock), and only a regular file. The descriptor is the caller's.
std::expected<int, std::error_code> open_regular_for_reading(const fs::path& path);

// Reads a whole regular file, opened as above, into a buffer that is wiped when
// released. A file larger than `max_bytes` is refused (EFBIG) before anything
// is allocated, so a sparse giant cannot exhaust memory.
std::expected<SecretBytes, std::error_code> read_whole_file(const fs::path& path, std::uint64_t max_bytes);

// Writes all of `bytes` to `fd`, retrying short and interrupted writes.
IoStatus write_all(int fd, std::span<const std::uint8_t> bytes);

// True when the path has metadata (links followed); any error counts as absent.
bool path_exists(const fs::path& path) noexcept;

std::error_code last_error() noexcept;

}  // namespace mv::platform
