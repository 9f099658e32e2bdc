#include "library/thumbnail.h"

#include <system_error>

#include "base/messages.h"
#include "library/blob_feed.h"
#include "library/blob_stream.h"
#include "library/layer.h"
#include "media/render.h"
#include "platform/durable_files.h"

namespace mv::library {
namespace {

bool renderable(const Entry& entry, const RenderLimits& limits) {
  return is_image_name(entry.name.view()) && entry.size <= limits.largest_file;
}

std::filesystem::path thumbnail_part_path(const HeldFolder& files, std::string_view id) {
  return files.path() / (std::string(id) + std::string(kThumbnailPartSuffix));
}

// The JPEG of an earlier period, if its file opens under this entry's key and id.
// Read in place: a file of a few KiB needs no chunk buffers.
std::optional<SecretBytes> read_sealed_thumbnail(const HeldFolder& files, std::string_view id, const Key32& key) {
  SecretBytes jpeg;
  if (!read_protected_stream_whole(thumbnail_path(files, id), key, thumbnail_associated_data(id), jpeg,
                                   [](std::span<const std::uint8_t>) {}))
    return std::nullopt;
  return jpeg;
}

// Best effort: a thumbnail that cannot be kept is simply made again after the next unlock.
void seal_thumbnail(const HeldFolder& files, std::string_view id, const Key32& key, const SecretBytes& jpeg) {
  const auto part = thumbnail_part_path(files, id);
  std::error_code ignored;
  if (!write_protected_stream(jpeg.span(), part, key, thumbnail_associated_data(id))) {
    std::filesystem::remove(part, ignored);
    return;
  }
  std::filesystem::rename(part, thumbnail_path(files, id), ignored);
  if (ignored) {
    std::filesystem::remove(part, ignored);
    return;
  }
  (void)sync_directory(files.path());
}

// Decrypts the blob and renders it, decoding while the later chunks are still
// being decrypted; the plaintext is wiped before this returns. A failure of the
// blob wins over whatever the decoder made of the chunks that came before it.
Result<std::optional<SecretBytes>> render_blob(const HeldFolder& files, const Entry& entry, const Key32& key,
                                               const RenderLimits& limits) {
  BlobFeed feed(files, entry.id, key);
  auto jpeg = render_jpeg(feed, limits.longest_side, limits.quality);
  auto plaintext = MV_TRY(feed.finish());
  plaintext = SecretBytes();  // wiped and released; clear() would keep the storage to be wiped once more
  return jpeg;
}

}  // namespace

std::filesystem::path thumbnail_path(const std::filesystem::path& vault_dir, std::string_view id) {
  return files_dir(vault_dir) / (std::string(id) + std::string(kThumbnailSuffix));
}

std::filesystem::path thumbnail_path(const HeldFolder& files, std::string_view id) {
  return files.path() / (std::string(id) + std::string(kThumbnailSuffix));
}

std::string thumbnail_associated_data(std::string_view id) { return std::string(id) + std::string(kThumbnailMarker); }

Result<std::optional<std::string>> thumbnail(OpenVault& vault, std::string_view id, const Watch& watch) {
  auto& thumbnails = vault.unlocked.thumbnails;
  if (const auto cached = thumbnails.find(std::string(id)); cached != thumbnails.end()) {
    if (cached->second.empty()) return std::optional<std::string>();
    return std::optional<std::string>(cached->second);
  }
  const auto found = MV_TRY(entry_and_key(vault.unlocked.index, id));
  const Entry& entry = found.entry;
  const Key32& key = found.key;

  std::optional<std::string> answer;
  if (renderable(entry, kThumbnailLimits)) {
    auto files = MV_TRY(hold_files_folder(vault.vault_dir));
    auto jpeg = read_sealed_thumbnail(files, entry.id, key);
    if (!jpeg) {
      if (watch.cancelled()) return fail(msg::cancelled);
      auto made = MV_TRY(render_blob(files, entry, key, kThumbnailLimits));
      if (watch.cancelled()) return fail(msg::cancelled);
      jpeg = std::move(made);
      if (jpeg) seal_thumbnail(files, entry.id, key, *jpeg);
    }
    if (jpeg) answer = jpeg_data_url(std::move(*jpeg));
  }
  thumbnails.insert_or_assign(entry.id, answer.value_or(std::string()));
  return answer;
}

Result<std::optional<std::string>> preview(OpenVault& vault, std::string_view id, const Watch& watch) {
  const Entry* entry = find_entry(vault.unlocked.index, id);
  if (entry == nullptr) return fail(msg::notFound);
  // Decided before the key is looked at or the blob is read.
  if (!renderable(*entry, kPreviewLimits)) return std::optional<std::string>();
  const auto key = MV_TRY(decode_file_key(entry->key));
  if (watch.cancelled()) return fail(msg::cancelled);
  auto files = MV_TRY(hold_files_folder(vault.vault_dir));
  auto jpeg = MV_TRY(render_blob(files, *entry, key, kPreviewLimits));
  if (watch.cancelled()) return fail(msg::cancelled);
  if (!jpeg) return std::optional<std::string>();
  return std::optional<std::string>(jpeg_data_url(std::move(*jpeg)));
}

}  // namespace mv::library
