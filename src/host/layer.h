#pragma once
// The window builds on the app layer (and all below it).
// A layer never names the ones above it.
#include "app/layer.h"
#include "host/layer.h"

namespace mv::host {
using namespace mv::app;
}
