#pragma once
// The stored formats build on base and platform and name them unqualified.
// A layer never names the ones above it.
#include "platform/layer.h"

namespace mv::format {
using namespace mv::platform;
}
