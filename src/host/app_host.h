#pragma once
#include "host/layer.h"

namespace mv::host {

// Builds the window and runs the event loop until the window is closed; then
// locks the vault. Returns the process's exit status.
int run();

}  // namespace mv::host
