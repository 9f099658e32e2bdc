#pragma once
#include "platform/layer.h"

namespace mv::platform {

// Readies the calling thread to run commands. Names it `name` (at most 15
// bytes), as a thread list and the tests see it, and keeps the signals sent to
// the process (a child ending, a stop request) off it and off the threads it
// starts later, which inherit the mask. To run a handler the kernel first writes the interrupted thread's
// registers into that thread's stack, and a worker's registers still hold what
// its last command passed through them (a cipher's key, a 32-byte copy of one)
// while it waits for the next. The process's other threads take the signals
// instead. Signals a thread causes itself (a fault, a write to a closed pipe)
// still reach it.
void prepare_worker_thread(const char* name) noexcept;

}  // namespace mv::platform
