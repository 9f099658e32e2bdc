#pragma once
// An unlocked vault held in memory over a fresh vault folder, for the tests of
// listing, folders and moves.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "format/index.h"
#include "library/vault_state.h"
#include "support/temp_dir.h"
#include "support/test_layers.h"

namespace mv::test {

inline Entry make_entry(std::string id, std::string_view name, std::optional<std::string> folder = std::nullopt) {
  Entry e;
  e.id = std::move(id);
  e.name = SecretString(name);
  e.size = 10;
  e.key = SecretString(std::string_view("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="));
  e.added = 1;
  e.folder = std::move(folder);
  return e;
}

struct LibraryVault {
  TempDir dir;
  VaultState state;

  LibraryVault() {
    state.vault_dir = dir / "vault";
    state.temp_dir = dir / "temp";
    state.unlocked.emplace();
  }
  Index& index() { return state.unlocked->index; }
  // The unlocked vault as the commands after unlock receive it.
  OpenVault& open() { return opened_.emplace(open_vault(state).value()); }
  void add_folder(std::string id, std::string name, std::optional<std::string> parent = std::nullopt) {
    index().folders.push_back({std::move(id), std::move(name), std::move(parent), 7});
  }
  void add_file(std::string id, std::optional<std::string> folder = std::nullopt) {
    index().entries.push_back(make_entry(id, id + ".txt", std::move(folder)));
  }
  // The whole index as it would be saved: equal snapshots mean equal indexes.
  std::string snapshot() { return std::string(serialize_index(index()).view()); }
  // What "index.vq" holds now; empty when there is none.
  std::string on_disk() {
    if (!std::filesystem::exists(state.vault_dir / kIndexFileName)) return "";
    auto loaded = load_index(state.vault_dir, state.unlocked->master_key);
    return loaded ? std::string(serialize_index(*loaded).view()) : "unreadable";
  }
  // A folder standing where the transient index file must be created: the save
  // fails even for root.
  void break_saving() { std::filesystem::create_directories(state.vault_dir / "index.tmp"); }

 private:
  std::optional<OpenVault> opened_;
};

}  // namespace mv::test
