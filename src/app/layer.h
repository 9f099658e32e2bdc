#pragma once
// The app layer builds on the library (and all below it).
// A layer never names the ones above it.
#include "library/layer.h"

namespace mv::app {
using namespace mv::library;
}
