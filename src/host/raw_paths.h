#pragma once
// Paths on Linux are bytes; the page's texts are Unicode. A path from the
// chooser or a drop that is not valid UTF-8 cannot reach the page as it is, and
// rewriting its bad bytes (as U+FFFD, say) could name another file that really
// has that name. Such a path reaches the page as a stand-in instead, and turns
// back into its own bytes when the page hands it to a command, which then
// judges the real file (and refuses its name).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "base/text.h"
#include "host/layer.h"

namespace mv::host {

class RawPaths {
 public:
  // The text the page receives for `path`: the path itself when it is UTF-8.
  std::string for_page(std::string path) {
    if (is_valid_utf8(path)) return path;
    // A drag hands over its paths on entering and again on the drop.
    std::size_t index = 0;
    while (index < paths_.size() && paths_[index] != path) ++index;
    if (index == paths_.size()) paths_.push_back(std::move(path));
    return std::string(kStandIn) + std::to_string(index);
  }

  // Puts the bytes back into the arguments that name a file on disk, as the
  // command table marks them. Other texts (folder names, keys) are the user's
  // and are left alone.
  void restore(nlohmann::json& args) const {
    if (!args.is_object()) return;
    for (auto& [name, value] : args.items()) {
      if (!value.is_string() || !is_path_argument(name)) continue;
      if (const std::string* bytes = bytes_of(value.get_ref<const std::string&>())) value = *bytes;
    }
  }

 private:
  // Not absolute, so no path the host hands out can equal a stand-in.
  static constexpr std::string_view kStandIn = "marrowvale:raw-path:";

  const std::string* bytes_of(std::string_view text) const {
    if (!text.starts_with(kStandIn)) return nullptr;
    text.remove_prefix(kStandIn.size());
    std::size_t index = 0;
    if (text.empty() || text.size() > 9) return nullptr;
    for (const char c : text) {
      if (c < '0' || c > '9') return nullptr;
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return index < paths_.size() ? &paths_[index] : nullptr;
  }

  std::vector<std::string> paths_;
};

}  // namespace mv::host
