#include "library/guarded_replace.h"

#include "base/messages.h"
#include "format/crypto.h"
#include "platform/durable_files.h"
#include "platform/file_syscalls.h"

namespace mv::library {

Status replace_or_put_back(const std::filesystem::path& path, std::string_view text, const SecretBytes* before) {
  auto written = write_atomic(path, as_bytes(text));
  if (written) return {};
  // The rename may have happened before the folder sync failed; the answer
  // says nothing changed, so the earlier file goes back in place.
  const bool put_back =
      before != nullptr ? write_atomic(path, before->span()).has_value() : (remove_file(path) || !path_exists(path));
  if (put_back) return fail(msg::io, written.error(), "write_atomic");
  // A file longer than `text` cannot hold it, so nothing longer is read.
  auto on_disk = read_whole_file(path, text.size());
  if (on_disk && on_disk->view() == text) return {};
  return fail(msg::io, written.error(), "write_atomic");
}

}  // namespace mv::library
