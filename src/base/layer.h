#pragma once
// The bottom layer: it sees nothing but the standard library and its own names.
// A layer never names the ones above it.

namespace mv::base {}
