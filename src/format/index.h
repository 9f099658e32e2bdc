#pragma once
// The vault index: virtual folders and protected files, sealed on disk as
// "index.vq" under the master key and rewritten whole after every change.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secure.h"
#include "format/layer.h"

namespace mv::format {

struct Folder {
  std::string id;
  std::string name;
  std::optional<std::string> parent;  // absent: top level
  std::uint64_t created = 0;
};

// The name and the key text are wiped when an entry is released.
struct Entry {
  std::string id;
  SecretString name;
  std::uint64_t size = 0;
  SecretString key;  // Base64 of the file's 32-byte key
  std::uint64_t added = 0;
  std::uint64_t modified = 0;
  std::optional<std::string> folder;  // absent: top level
};

struct Index {
  static constexpr std::uint32_t kCurrentVersion = 2;
  std::uint32_t version = kCurrentVersion;  // kept as read
  std::vector<Folder> folders;
  std::vector<Entry> entries;
};

inline constexpr std::string_view kIndexFileName = "index.vq";
// Far above any real index (100,000 files take about 25 MB); a larger file is
// refused before memory is spent on it.
inline constexpr std::uint64_t kIndexMaxBytes = std::uint64_t{1} << 30;

// Compact JSON in the index's member order, in a buffer that is wiped when released.
SecretString serialize_index(const Index& index);

// {"id":…,"name":…,"parent":…,"created":…}, a folder as the index stores it.
// The page is shown the same object.
void write_folder(std::string& out, const Folder& folder);

// The current layout, or the earlier one (a bare array of entries). Unknown
// members are ignored. Nothing when the text is neither.
std::optional<Index> parse_index(std::string_view json_text);

// An absent "index.vq" gives an empty index.
Result<Index> load_index(const std::filesystem::path& vault_dir, const Key32& master_key);

// Seals `index` under the master key and writes it atomically as "index.vq".
Status write_index(const std::filesystem::path& vault_dir, const Index& index, const Key32& master_key);

// The 32-byte key of an entry, from its canonical Base64 text.
Result<Key32> decode_file_key(const SecretString& key_text);

// Whole seconds since 1970-01-01 UTC; 0 for a clock set before then.
std::uint64_t now_secs();

}  // namespace mv::format
