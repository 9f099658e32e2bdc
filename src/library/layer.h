#pragma once
// The vault's operations build on the formats and the picture code (and all below them).
// A layer never names the ones above it.
#include "format/layer.h"
#include "media/layer.h"

namespace mv::library {
using namespace mv::format;
using namespace mv::media;
}  // namespace mv::library
