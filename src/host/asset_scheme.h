#pragma once
// The app's own URI scheme, serving the embedded page.
#include <string_view>

#include <webkit2/webkit2.h>

#include "host/layer.h"

namespace mv::host {

inline constexpr const char* kScheme = "marrowvale";
inline constexpr const char* kPageOrigin = "marrowvale://app";
inline constexpr const char* kPageUrl = "marrowvale://app/index.html";

// Scripts, styles, fonts and images come only from the embedded assets; images
// may also be data: URLs (thumbnails and previews arrive that way).
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; font-src 'self' data:";

void register_asset_scheme(WebKitWebContext* context);

}  // namespace mv::host
