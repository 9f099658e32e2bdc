// A child process for the released-memory tests. Reads a secret from standard
// input straight into a heap block (no stdio buffer holds it), hands the block
// back the way its mode says, writes "released" and then waits for the end of
// its input, so that the test can search its memory meanwhile.
// usage: heap-release-child MODE  (free, g_free, realloc-grow, realloc-shrink, delete, kept)
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include <glib.h>

#include "child_io.h"

namespace {

constexpr std::size_t kSecretSize = 40;

// Well inside the block: the C library writes its own list pointers over the
// first bytes of a released block, which would hide the secret either way.
constexpr std::size_t kOffset = 64;

bool read_secret(char* into) { return mv::test_child::read_secret(into, kSecretSize); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string_view mode = argv[1];
  void* kept = nullptr;  // held to the end
  if (mode == "free" || mode == "kept") {
    auto* block = static_cast<char*>(std::malloc(256));
    if (!read_secret(block + kOffset)) return 1;
    if (mode == "kept")
      kept = block;
    else
      std::free(block);
  } else if (mode == "g_free") {
    // A shared library's own release, as the web engine's and GLib's are.
    auto* block = static_cast<char*>(g_malloc(256));
    if (!read_secret(block + kOffset)) return 1;
    g_free(block);
  } else if (mode == "realloc-grow") {
    auto* block = static_cast<char*>(std::malloc(128));
    if (!read_secret(block + kOffset)) return 1;
    void* spacer = std::malloc(32);  // keeps the block from growing in place
    block = static_cast<char*>(std::realloc(block, 1 << 16));
    std::free(block);
    std::free(spacer);
  } else if (mode == "realloc-shrink") {
    auto* block = static_cast<char*>(std::malloc(4096));
    if (!read_secret(block + 2048)) return 1;
    block = static_cast<char*>(std::realloc(block, 64));
    std::free(block);
  } else if (mode == "delete") {
    auto* block = new char[256];
    if (!read_secret(block + kOffset)) return 1;
    delete[] block;
  } else {
    return 2;
  }
  const bool said = mv::test_child::say_then_wait("released\n");
  std::free(kept);
  return said ? 0 : 1;
}
