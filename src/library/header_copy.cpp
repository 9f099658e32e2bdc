/*
 * Gives a destination outside the vault its name only once the content is written, synced and
 * closed. The header export reads its bytes and hands them to the general copy, which fills a
 * transient file and renames it.
 */
#include "library/header_copy.h"

#include <string>
#include <utility>

#include "base/messages.h"
#include "base/unique_fd.h"
#include "format/header.h"
#include "format/ids.h"
#include "library/layer.h"
#include "library/restore.h"
#include "platform/durable_files.h"
#include "platform/file_syscalls.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

Status write_transient(const fs::path& transient, std::span<const std::uint8_t> bytes) {
  auto created = create_private_file(transient, Creation::replace);
  if (!created) return fail(msg::cantSave, created.error(), "create_private_file");
  UniqueFd fd = std::move(*created);
  MV_TRY(or_fail(write_all(fd.get(), bytes), msg::cantSave, "write_all"));
  MV_TRY(or_fail(sync_file(fd.get()), msg::io, "sync_file"));
  // A close can still report a failed write, so it must succeed before the rename.
  if (!fd.close()) return fail(msg::io, platform::last_error(), "close");
  return {};
}

}  // namespace

Status export_header(const OpenVault& vault, const fs::path& dest) {
  auto header = read_whole_file(vault.vault_dir / kHeaderFileName, kHeaderMaxBytes);
  if (!header) return fail(msg::io, header.error(), "read_whole_file");
  // The bytes go out as read, unparsed.
  return write_copy_outside(vault, dest, header->span());
}

Status write_copy_outside(const OpenVault& vault, const fs::path& dest, std::span<const std::uint8_t> bytes) {
  if (auto refused = check_restore_destination(dest, vault.vault_dir, vault.temp_dir); !refused) return refused;
  const fs::path name = dest.filename();
  // A path ending in a slash, such as "/x/", has an empty filename.
  if (name.empty() || name == "." || name == "..") return fail(msg::cantSave);

  const fs::path folder = dest.parent_path();
  auto transient_id = new_id();
  if (!transient_id) return fail(msg::cantSave);
  // Sharing the destination's folder keeps the rename within one directory.
  const fs::path transient = folder / ("." + *transient_id + std::string(kRestoreTransientExtension));
  if (auto written = write_transient(transient, bytes); !written) {
    (void)remove_file(transient);
    return written;
  }
  if (!rename_file(transient, dest)) {
    (void)remove_file(transient);
    return fail(msg::cantSave);
  }
  // The copy already stands at its final name here, so a failed folder sync is reported with the
  // file left in place.
  if (auto synced = sync_directory(folder); !synced && !sync_unsupported(synced.error()))
    return fail(msg::io, synced.error(), "sync_directory");
  return {};
}

}  // namespace mv::library
