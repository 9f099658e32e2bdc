#include "format/index.h"

#include <cassert>
#include <chrono>

#include "base/base64.h"
#include "base/json_writer.h"
#include "base/messages.h"
#include "format/crypto.h"
#include "format/index_reader.h"
#include "format/layer.h"
#include "platform/durable_files.h"

namespace mv::format {
namespace {

void write_entry(std::string& out, const Entry& entry) {
  json_out::Object(out)
      .string("id", entry.id)
      .string("name", entry.name.view())
      .number("size", entry.size)
      .string("key", entry.key.view())
      .number("added", entry.added)
      .number("modified", entry.modified)
      .optional_string("folder", entry.folder)
      .close();
}

// Exact for the texts, the widest value for the numbers. A bound of six bytes
// per character made the buffer four times the text, all of it wiped on release:
// at 100,000 files that was 100 MB per save, fresh pages every time.
std::size_t serialized_bound(const Index& index) {
  using json_out::kNumberBound;
  using json_out::string_size;
  std::size_t bound = 64 + kNumberBound;
  for (const Folder& f : index.folders)
    bound += 40 + kNumberBound + string_size(f.id) + string_size(f.name) + (f.parent ? string_size(*f.parent) : 4);
  for (const Entry& e : index.entries)
    bound += 64 + 3 * kNumberBound + string_size(e.id) + string_size(e.name.view()) + string_size(e.key.view()) +
             (e.folder ? string_size(*e.folder) : 4);
  return bound;
}

}  // namespace

// The stored form of a folder, which the page is shown as well. The stored form
// never changes; should the page's ever need to, it gets a writer of its own.
void write_folder(std::string& out, const Folder& folder) {
  json_out::Object(out)
      .string("id", folder.id)
      .string("name", folder.name)
      .optional_string("parent", folder.parent)
      .number("created", folder.created)
      .close();
}

SecretString serialize_index(const Index& index) {
  std::string out;
  // Reserved once so that no partial copy of the names and keys is left behind
  // by a reallocation.
  const std::size_t bound = serialized_bound(index);
  out.reserve(bound);
  json_out::Object(out)
      .number("version", index.version)
      .array("folders", index.folders, write_folder)
      .array("entries", index.entries, write_entry)
      .close();
  assert(out.size() <= bound);
  return SecretString(std::move(out));
}

std::optional<Index> parse_index(std::string_view json_text) { return read_index_text(json_text); }

Result<Index> load_index(const std::filesystem::path& vault_dir, const Key32& master_key) {
  const auto path = vault_dir / kIndexFileName;
  // Only a missing index means a vault with nothing in it yet. An index that
  // exists but cannot be read (no permission, a FIFO, a link, too large) is a
  // failure: treating it as empty would let the next save overwrite it.
  auto sealed = read_whole_file(path, kIndexMaxBytes);
  if (!sealed) {
    if (sealed.error() == std::errc::no_such_file_or_directory) return Index{};
    return fail(msg::io, sealed.error(), "read_whole_file");
  }
  auto plaintext = open_record(master_key, kIndexLabel, sealed->span());
  if (!plaintext) return fail(msg::indexCorrupt);
  auto index = parse_index(plaintext->view());
  if (!index) return fail(msg::indexCorrupt);
  return std::move(*index);
}

Status write_index(const std::filesystem::path& vault_dir, const Index& index, const Key32& master_key) {
  const SecretString text = serialize_index(index);
  auto sealed = seal_record(master_key, kIndexLabel, as_bytes(text.view()));
  if (!sealed) return fail(msg::saveFail);
  MV_TRY(or_fail(create_private_dirs(vault_dir), msg::io, "create_private_dirs"));
  MV_TRY(or_fail(write_atomic(vault_dir / kIndexFileName, sealed->span()), msg::io, "write_atomic"));
  return {};
}

Result<Key32> decode_file_key(const SecretString& key_text) {
  auto decoded = base64_decode(key_text.view());
  if (!decoded) return fail(msg::corrupt);
  if (decoded->size() != Key32::size) return fail(msg::indexCorrupt);
  return Key32(decoded->span().first<Key32::size>());
}

std::uint64_t now_secs() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

}  // namespace mv::format
