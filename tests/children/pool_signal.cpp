// A child for the worker-signal test. Reads a 32-byte secret from standard
// input straight into a buffer, has the one worker of a command pool hold it in
// two vector registers (as a cipher's key set-up or a 32-byte copy leaves a key
// there) and wipe the buffer, then sends the process signals that only the
// worker may take while it waits for its next task. Writes "signalled" and
// waits for the end of its input, so that the test can search its memory.
// usage: pool-signal-child
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <future>

#include "app/thread_pool.h"

namespace {

constexpr std::size_t kSecretSize = 32;
alignas(16) unsigned char secret[kSecretSize];

bool read_secret() {
  std::size_t got = 0;
  while (got < kSecretSize) {
    const ssize_t n = ::read(0, secret + got, kSecretSize - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Leaves the secret in xmm8 and xmm9 only: registers the C library's own
// routines leave alone, so they still hold it when the worker goes idle.
void hold_in_registers() {
#if defined(__x86_64__)
  __asm__ __volatile__("movdqu (%0), %%xmm8\n\tmovdqu 16(%0), %%xmm9" : : "r"(secret) : "xmm8", "xmm9", "memory");
#endif
  for (volatile unsigned char& byte : secret) byte = 0;
}

extern "C" void on_signal(int) {}

}  // namespace

int main() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGURG, &action, nullptr);
  if (!read_secret()) return 1;
  mv::app::ThreadPool pool(1, "mv-command");
  // From here on only the worker may take the signal.
  sigset_t urgent;
  sigemptyset(&urgent);
  sigaddset(&urgent, SIGURG);
  ::pthread_sigmask(SIG_BLOCK, &urgent, nullptr);
  std::promise<void> held;
  pool.submit([&held] {
    hold_in_registers();
    held.set_value();
  });
  held.get_future().wait();
  for (int i = 0; i < 4; ++i) {
    ::kill(::getpid(), SIGURG);
    ::usleep(20000);
  }
  if (::write(1, "signalled\n", 10) != 10) return 1;
  char rest[64];
  while (::read(0, rest, sizeof rest) > 0) {
  }
  return 0;
}
