// Makes a vault of many small files in one go, for measuring the window and the
// library at the sizes photo collections reach: the vault is created as the
// `create_vault` command does, the index is filled in memory and saved once,
// instead of one `hide_file` (one index rewrite and sync) per file.
//
//   make-vault [--files N] [--folders F] [--key TEXT] [--blobs]
//
// The vault goes where the app looks for it ($XDG_DATA_HOME, see README), which
// must hold no vault yet. There are F folders at the top level; file i goes to
// folder i mod (F + 1), the last of those places being the top level itself
// (F = 0: every file at the top level; F = 1: half in the folder, half beside it). Without --blobs only the index is
// written: listing, sorting, search and selection see every file, while opening one, or asking for its thumbnail,
// reports that its protected data is missing. With --blobs each file also gets its sealed blob of a few bytes (one
// synced write per file, so slow on a disk at large N).
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/layer.h"
#include "base/base64.h"
#include "base/secure.h"
#include "format/ids.h"
#include "format/index.h"
#include "library/blob_stream.h"
#include "library/lifecycle.h"
#include "library/stream_io.h"
#include "library/vault_state.h"
#include "platform/durable_files.h"
#include "platform/random.h"

// A bench drives the core from above, as the app layer does.
using namespace mv::app;

namespace {

struct Options {
  std::size_t files = 100000;
  std::size_t folders = 0;
  std::string key = "Correct Horse battery";
  bool blobs = false;
};

bool parse_count(const char* text, std::size_t& out) {
  const std::string_view s(text);
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
  return error == std::errc() && end == s.data() + s.size();
}

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    const bool has_value = i + 1 < argc;
    if (arg == "--files" && has_value) {
      if (!parse_count(argv[++i], options.files)) return false;
    } else if (arg == "--folders" && has_value) {
      if (!parse_count(argv[++i], options.folders)) return false;
    } else if (arg == "--key" && has_value) {
      options.key = argv[++i];
    } else if (arg == "--blobs") {
      options.blobs = true;
    } else {
      return false;
    }
  }
  return true;
}

// Names like a photo library's, with accents and capitals for search to fold.
// The number is zero-padded to one width, so each number, as text, is found in
// one name only.
std::string file_name(std::size_t i, std::size_t width, std::mt19937_64& rng) {
  std::string n = std::to_string(i);
  if (n.size() < width) n.insert(0, width - n.size(), '0');
  switch (rng() % 4) {
    case 0: return "IMG_" + n + ".JPG";
    case 1: return "Férias " + n + ".jpg";
    case 2: return "Documento " + n + ".pdf";
    default: return "nota-" + n + ".txt";
  }
}

Status add_files(VaultState& state, const Options& options) {
  auto& index = state.unlocked->index;
  const auto now = now_secs();
  for (std::size_t f = 0; f < options.folders; ++f) {
    auto id = new_id();
    if (!id) return fail("no random bytes");
    index.folders.push_back({*id, "Álbum " + std::to_string(f + 1), std::nullopt, now});
  }
  std::mt19937_64 rng(options.files);
  const std::size_t width = std::max<std::size_t>(5, std::to_string(options.files > 0 ? options.files - 1 : 0).size());
  index.entries.reserve(options.files);
  for (std::size_t i = 0; i < options.files; ++i) {
    auto id = new_id();
    if (!id) return fail("no random bytes");
    Key32 key;
    if (!random_bytes(key.span())) return fail("no random bytes");
    const std::string content = "small file " + std::to_string(i) + "\n";
    if (options.blobs) {
      auto written =
          write_protected_stream(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
                                 blob_path(state.vault_dir, *id), key, *id);
      if (!written) return std::unexpected(written.error());
    }
    Entry entry;
    entry.id = *id;
    entry.name = SecretString(file_name(i, width, rng));
    entry.size = content.size();
    std::string key_text;
    base64_encode_append(key.span(), key_text);
    entry.key = SecretString(std::move(key_text));
    entry.added = now;
    entry.modified = now - i;
    if (const auto place = i % (options.folders + 1); place < options.folders) entry.folder = index.folders[place].id;
    index.entries.push_back(std::move(entry));
  }
  return save_index(*state.unlocked, state.vault_dir);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: make-vault [--files N] [--folders F] [--key TEXT] [--blobs]\n");
    return 2;
  }
  auto app = set_up_app_state();
  if (!app) return std::fprintf(stderr, "make-vault: %s\n", app.error().text().c_str()), 1;
  auto& state = (*app)->state;
  SecretString key(std::move(options.key));
  if (auto made = create_vault(state, key); !made)
    return std::fprintf(stderr, "make-vault: %s\n", made.error().text().c_str()), 1;
  if (options.blobs) {
    if (!create_private_dirs(state.vault_dir / kFilesDirName))
      return std::fprintf(stderr, "make-vault: cannot make the files folder\n"), 1;
  }
  if (auto filled = add_files(state, options); !filled)
    return std::fprintf(stderr, "make-vault: %s\n", filled.error().text().c_str()), 1;
  std::printf("%zu files in %zu folders: %s\n", options.files, options.folders, state.vault_dir.c_str());
  lock_vault(state);
  return 0;
}
