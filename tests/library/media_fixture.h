#pragma once
// Protected pictures in a vault for the thumbnail and preview tests: a blob
// written with the stream functions and an index entry, as hiding leaves them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/base64.h"
#include "format/ids.h"
#include "format/index.h"
#include "library/blob_stream.h"
#include "library/vault_state.h"
#include "platform/durable_files.h"
#include "platform/random.h"
#include "support/pictures.h"
#include "support/test_layers.h"

namespace mv::test {

// Adds an entry named `name` whose blob holds `content`; its recorded size is
// `recorded_size`, or the content's length. Answers the new id.
inline std::string add_protected_file(UnlockedVault& vault, const std::filesystem::path& vault_dir,
                                      std::string_view name, std::span<const std::uint8_t> content,
                                      std::optional<std::uint64_t> recorded_size = std::nullopt) {
  auto id = new_id();
  EXPECT_TRUE(id);
  std::array<std::uint8_t, 32> key{};
  EXPECT_TRUE(random_bytes(key));
  EXPECT_TRUE(create_private_dirs(files_dir(vault_dir)));
  EXPECT_TRUE(write_protected_stream(content, blob_path(vault_dir, *id), Key32(key), *id));
  Entry e;
  e.id = *id;
  e.name = SecretString(name);
  e.size = recorded_size.value_or(content.size());
  e.key = SecretString(base64_encode(key));
  e.added = 1;
  vault.index.entries.push_back(std::move(e));
  return *id;
}

// The picture inside a data URL, decoded; nothing when the text is not one.
inline std::optional<RgbImage> picture_of(const std::string& data_url) {
  constexpr std::string_view prefix = "data:image/jpeg;base64,";
  if (!data_url.starts_with(prefix)) return std::nullopt;
  const auto jpeg = base64_decode(std::string_view(data_url).substr(prefix.size()));
  if (!jpeg) return std::nullopt;
  return decode_jpeg_rgb(jpeg->span());
}

}  // namespace mv::test
