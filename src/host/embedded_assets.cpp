/*
 * Finds a built-in asset by exact path and decompresses it into a new buffer on each call.
 */
#include "host/embedded_assets.h"
#include "host/layer.h"

#include <algorithm>

#include <brotli/decode.h>

namespace mv::host {

const PageAsset* find_page_asset(std::string_view path) {
  const auto assets = page_assets();
  const auto it = std::find_if(assets.begin(), assets.end(), [&](const PageAsset& a) { return a.path == path; });
  // Points into the table itself, so it outlives the local span.
  return it == assets.end() ? nullptr : &*it;
}

std::optional<std::vector<unsigned char>> unpack(const PageAsset& asset) {
  std::vector<unsigned char> out(asset.size);
  std::size_t out_size = out.size();
  const auto result = BrotliDecoderDecompress(asset.packed.size(), asset.packed.data(), &out_size, out.data());
  // Output too long for the buffer fails in the decoder; shorter output succeeds there, and only
  // the size comparison rejects it.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != asset.size) return std::nullopt;
  return out;
}

}  // namespace mv::host
