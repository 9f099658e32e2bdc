#pragma once
// Reading a stretch of a file at a given offset, so that two threads can read
// different parts of one open file without sharing a position.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <system_error>

#include "platform/layer.h"

namespace mv::platform {

// Fills as much of `buffer` as the file holds from `offset` on; fewer bytes
// only at the file's end. Short and interrupted reads are retried.
std::expected<std::size_t, std::error_code> read_at(int fd, std::uint64_t offset, std::span<std::uint8_t> buffer);

}  // namespace mv::platform
