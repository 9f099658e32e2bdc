#pragma once
// Authenticating every chunk of many protected streams, on the caller's thread
// and one more: the health check's reading, which must keep up with the cipher.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/secure.h"
#include "library/layer.h"
#include "library/watch.h"

namespace mv::library {

struct StreamToVerify {
  std::filesystem::path path;
  Key32 key;
  std::string associated_data;
  // Filled in by verify_streams.
  std::uint64_t stored_bytes = 0;  // the file's length
  std::uint64_t plain_size = 0;    // what its length says the plaintext holds
  bool damaged = false;            // a chunk failed, or the file cannot be a stream
};

// Reads each stream once and opens every chunk; a stream that cannot be opened,
// whose header or length no stream can have, or one of whose chunks fails, is
// marked damaged. `watch` hears of the bytes read out of the total of all
// lengths; false when it was cancelled before the end.
bool verify_streams(std::vector<StreamToVerify>& streams, Watch& watch);

}  // namespace mv::library
