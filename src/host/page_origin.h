#pragma once
// Whether an address belongs to the app's own page: the same origin exactly
// (scheme, host and port), not merely a text that begins like it.
#include <string_view>

#include "host/layer.h"

namespace mv::host {

inline bool is_page_uri(std::string_view uri, std::string_view origin) {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  if (uri.size() == origin.size()) return true;
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace mv::host
