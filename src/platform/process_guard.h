#pragma once
// Keeps what the process holds in memory (keys, decrypted file contents) out of
// core dumps and swap. Each step is best effort: a system that refuses one
// still runs the app.
#include <cstddef>

#include "platform/layer.h"

namespace mv::platform {

// No core file for this process, nor for the programs it starts (the limit is
// inherited), and no dump or ptrace attachment by other unprivileged processes.
void forbid_core_dumps() noexcept;

// Locks the pages holding [data, data + size) in RAM and leaves them out of any
// dump. For long-lived holders of keys; the pages' other contents share the fate.
void keep_out_of_swap_and_dumps(const void* data, std::size_t size) noexcept;

}  // namespace mv::platform
