// Executables overwrite every heap block before handing it back, whichever way
// it is released: C++ delete, the C library's free and realloc, and the frees
// of shared libraries (GLib here; the web engine once routed to the C
// library's allocator).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/layer.h"
#include "platform/random.h"
#include "support/hex.h"
#include "support/process_memory.h"

namespace mv::platform {
namespace {

// Starts the child in `mode`, gives it the secret, waits for "released" and
// searches its memory. Answers whether the secret was still there.
bool secret_left_after(const std::string& mode, const std::string& secret) {
  int to_child[2], from_child[2];
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return true;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::close(to_child[1]);
    ::close(from_child[0]);
    ::execl(MV_HEAP_RELEASE_CHILD, MV_HEAP_RELEASE_CHILD, mode.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  bool left = true;
  char said[16] = {};
  if (::write(to_child[1], secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
      ::read(from_child[0], said, sizeof said - 1) > 0 && std::string(said) == "released\n") {
    left = !test::needles_in_process(pid, {secret}).empty();
  } else {
    ADD_FAILURE() << mode << ": the child did not release its block";
  }
  ::close(to_child[1]);
  ::close(from_child[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return left;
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
