// One thumbnail or preview per process, the way the command makes it once the
// vault is unlocked: decrypt the blob, render, seal the thumbnail file. Timed
// whole-process by media.sh against vipsthumbnail.
//   media_tool prepare PICTURE DIR    protect PICTURE into the vault folder DIR
//   media_tool thumbnail DIR          print the thumbnail's data URL length
//   media_tool preview DIR            print the preview's data URL length
#include <cstdio>
#include <fstream>
#include <string>

#include "app/layer.h"
#include "base/base64.h"
#include "format/ids.h"
#include "library/blob_stream.h"
#include "library/thumbnail.h"
#include "platform/durable_files.h"
#include "platform/random.h"

// A bench drives the core from above, as the app layer does.
using namespace mv::app;

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fputs("usage: media_tool prepare PICTURE DIR | thumbnail DIR | preview DIR\n", stderr);
  return 2;
}

// The one entry lives in DIR/entry: id, key text, size, name, one a line.
int prepare(const fs::path& picture, const fs::path& dir) {
  const auto bytes = read_whole_file(picture, std::uint64_t{1} << 32);
  const auto id = new_id();
  std::array<std::uint8_t, 32> key{};
  if (!bytes || !id || !random_bytes(key) || !create_private_dirs(files_dir(dir))) return 1;
  if (!write_protected_stream(bytes->span(), blob_path(dir, *id), Key32(key), *id)) return 1;
  std::ofstream(dir / "entry") << *id << '\n'
                               << base64_encode(key) << '\n'
                               << bytes->size() << '\n'
                               << picture.filename().string() << '\n';
  return 0;
}

int render(const std::string& what, const fs::path& dir) {
  VaultState state{dir, dir / "temp", UnlockedVault{}};
  std::ifstream in(dir / "entry");
  Entry e;
  std::string key, name;
  if (!(in >> e.id >> key >> e.size) || !std::getline(in >> std::ws, name)) return 1;
  e.key = SecretString(std::move(key));
  e.name = SecretString(std::move(name));
  const std::string id = e.id;
  state.unlocked->index.entries.push_back(std::move(e));
  OpenVault vault = *open_vault(state);
  const auto answer = what == "thumbnail" ? thumbnail(vault, id) : preview(vault, id);
  if (!answer) {
    std::fprintf(stderr, "%s\n", answer.error().text().c_str());
    return 1;
  }
  std::printf("%zu\n", *answer ? (*answer)->size() : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "prepare") return prepare(argv[2], argv[3]);
  if (argc == 3 && (std::string(argv[1]) == "thumbnail" || std::string(argv[1]) == "preview"))
    return render(argv[1], argv[2]);
  return usage();
}
