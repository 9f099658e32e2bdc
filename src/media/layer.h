#pragma once
// The picture code builds on base and platform and names them unqualified.
// A layer never names the ones above it.
#include "platform/layer.h"

namespace mv::media {
using namespace mv::platform;
}
