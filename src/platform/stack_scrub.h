#pragma once
#include "platform/layer.h"

namespace mv::platform {

// Overwrites the stack below the caller's frame with zeros. Command bodies hold
// keys and plaintext in stack frames of their own and of the libraries they
// call (cipher set-up, decoders); once a body has returned, those dead frames
// still hold the bytes until something deeper overwrites them. Called where a
// body has just returned, this clears what the body left there.
void scrub_stack_below() noexcept;

}  // namespace mv::platform
