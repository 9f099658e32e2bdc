#pragma once
// The test children's side of "hand it a secret on stdin, wait for its word,
// search its memory": the secret read straight from the descriptor into the
// caller's buffer (no stdio buffer ever holds a copy), and the word written
// before the child waits for the end of its input, alive while it is searched.
#include <unistd.h>

#include <cstddef>
#include <string_view>

namespace mv::test_child {

// Reads exactly `size` bytes of standard input into `into`.
inline bool read_secret(void* into, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(into);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(0, bytes + got, size - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes `word` to standard output, then waits until standard input ends.
inline bool say_then_wait(std::string_view word) {
  if (::write(1, word.data(), word.size()) != static_cast<ssize_t>(word.size())) return false;
  char rest[64];
  while (::read(0, rest, sizeof rest) > 0) {
  }
  return true;
}

}  // namespace mv::test_child
