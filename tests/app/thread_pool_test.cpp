// Command workers take no signal meant for the process. The kernel writes a
// thread's registers into its stack to run a handler there, and an idle
// worker's registers still hold what its last command left (key set-up and
// 32-byte copies pass keys through them); nothing wipes that part of the stack
// until the worker's next command ends. The window receives such signals all
// the time: a child (the web engine's, a viewer) ending sends one.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "app/layer.h"
#include "platform/random.h"
#include "support/process_memory.h"

namespace mv::app {
namespace {

// Starts the child, hands it the secret, waits for "signalled" and searches its
// memory. Answers whether the secret was found there.
bool secret_found_after_signals(const std::string& secret) {
  int to_child[2], from_child[2];
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return true;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(to_child[0], 0);
    ::dup2(from_child[1], 1);
    ::close(to_child[1]);
    ::close(from_child[0]);
    // Every symbol bound at start: the dynamic linker's lazy binding saves the
    // vector registers on the stack at a shared library's first call of a
    // function, which the child, unlike a command, never scrubs.
    char bind_now[] = "LD_BIND_NOW=1";
    char* const environment[] = {bind_now, nullptr};
    ::execle(MV_POOL_SIGNAL_CHILD, MV_POOL_SIGNAL_CHILD, static_cast<char*>(nullptr), environment);
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  bool found = true;
  char said[16] = {};
  if (::write(to_child[1], secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
      ::read(from_child[0], said, sizeof said - 1) > 0 && std::string(said) == "signalled\n") {
    found = !test::needles_in_process(pid, {secret}).empty();
  } else {
    ADD_FAILURE() << "the child did not take its signals";
  }
  ::close(to_child[1]);
  ::close(from_child[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return found;
}

TEST(ThreadPool, AnIdleWorkerTakesNoSignalThatWouldWriteItsRegistersDown) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the child plants the secret in x86-64 registers";
#endif
  std::array<std::uint8_t, 32> secret{};
  ASSERT_TRUE(platform::random_bytes(secret));
  EXPECT_FALSE(secret_found_after_signals(std::string(secret.begin(), secret.end())));
}

}  // namespace
}  // namespace mv::app
