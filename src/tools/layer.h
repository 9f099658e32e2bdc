#pragma once
// The tools build on the app layer (and all below it).
// A layer never names the ones above it.
#include "app/layer.h"

namespace mv::tools {
using namespace mv::app;
}
