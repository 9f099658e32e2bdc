// Executables overwrite every heap block before handing it back, whichever way
// it is released: C++ delete, the C library's free and realloc, and the frees
// of shared libraries (GLib here; the web engine once routed to the C
// library's allocator).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/layer.h"
#include "platform/random.h"
#include "support/hex.h"
#include "support/secret_child.h"

namespace mv::platform {
namespace {

// The child in `mode` was given the secret and released its block: whether
// the secret is still in its memory.
bool secret_left_after(const std::string& mode, const std::string& secret) {
  SCOPED_TRACE(mode);
  return test::secret_in_child({MV_HEAP_RELEASE_CHILD, {mode}, {}, "released\n"}, secret);
}

TEST(WipeOnFree, NoReleasedBlockKeepsWhatItHeld) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "sanitizer builds keep their own allocator and do not wipe";
#endif
  const struct {
    const char* mode;
    bool left;
  } cases[] = {
      {"kept", true},  // a live block: the search finds what is there
      {"free", false},
      {"g_free", false},
      {"realloc-grow", false},    // the block left behind when realloc moves
      {"realloc-shrink", false},  // the tail realloc gives back
      {"delete", false},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 20> random{};
    ASSERT_TRUE(random_bytes(random));
    const std::string secret = test::to_hex(random);  // 40 characters, as the child reads
    EXPECT_EQ(secret_left_after(c.mode, secret), c.left) << c.mode;
  }
}

}  // namespace
}  // namespace mv::platform
