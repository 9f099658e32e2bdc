#pragma once
// Test helpers may use every layer of the core.
#include "app/layer.h"

namespace mv::test {
using namespace mv::app;
}
