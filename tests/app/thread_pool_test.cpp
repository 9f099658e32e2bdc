// Command workers take no signal meant for the process. The kernel writes a
// thread's registers into its stack to run a handler there, and an idle
// worker's registers still hold what its last command left (key set-up and
// 32-byte copies pass keys through them); nothing wipes that part of the stack
// until the worker's next command ends. The window receives such signals all
// the time: a child (the web engine's, a viewer) ending sends one.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "app/layer.h"
#include "platform/random.h"
#include "support/secret_child.h"

namespace mv::app {
namespace {

// Every symbol bound at start: the dynamic linker's lazy binding saves the
// vector registers on the stack at a shared library's first call of a
// function, which the child, unlike a command, never scrubs.
const test::SecretChild kPoolChild{MV_POOL_SIGNAL_CHILD, {}, {"LD_BIND_NOW=1"}, "signalled\n"};

TEST(ThreadPool, AnIdleWorkerTakesNoSignalThatWouldWriteItsRegistersDown) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the child plants the secret in x86-64 registers";
#endif
  std::array<std::uint8_t, 32> secret{};
  ASSERT_TRUE(platform::random_bytes(secret));
  EXPECT_FALSE(test::secret_in_child(kPoolChild, std::string(secret.begin(), secret.end())));
}

}  // namespace
}  // namespace mv::app
