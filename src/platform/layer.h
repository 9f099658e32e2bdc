#pragma once
// The platform layer builds on base and names its types and functions unqualified.
// A layer never names the ones above it.
#include "base/layer.h"

namespace mv::platform {
using namespace mv::base;
}
