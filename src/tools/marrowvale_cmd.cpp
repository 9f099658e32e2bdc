// The headless command runner: the window's dispatcher without the window.
// Reads one request a line, {"cmd": "...", "args": {...}}, and answers each with
// one line, {"ok": value} or {"err": "message"}. A request may carry "id" (echoed
// in its answer) and "progress": true (progress lines before the answer). The
// next line is read while a command runs, so "cancel" reaches it; the commands
// that take the vault's lock still run and answer in the order asked. At the
// end of the input, or on SIGTERM, SIGINT or SIGHUP, it locks the vault as
// closing the window does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>

#include "app/session.h"
#include "base/secure.h"
#include "platform/file_io.h"
#include "platform/process_guard.h"
#include "tools/layer.h"
#include "tools/runner_queue.h"

// The runner sees the app layer and everything below it.
using namespace mv::tools;

namespace {

// Logout and shutdown end the runner with SIGTERM, a terminal with HUP or INT.
// Any of them ends the input: the command running finishes and answers, no
// other is read, and the vault is locked (deleting the opened copies) as at
// the end of the input. The handler may run on any thread; the pipe wakes the
// reader wherever it waits.
volatile std::sig_atomic_t stop_requested = 0;
int stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  stop_requested = 1;
  const char byte = 1;
  (void)!::write(stop_pipe[1], &byte, 1);
  errno = saved;
}

void stop_on_termination_signals() {
  if (::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read waiting for input returns at once.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

// Reads standard input a line at a time with read(2) rather than stdio, whose
// buffer would keep the tail of an earlier request (and the key in it) around.
// Every byte is wiped once its line has been handed out.
class LineReader {
 public:
  ~LineReader() { wipe(pending_); }

  // The next line without its line feed; nothing at the end of the input or
  // once a termination signal came, even with lines still waiting.
  std::optional<std::string> next() {
    for (;;) {
      if (stop_requested) return std::nullopt;
      const auto end = pending_.find('\n');
      if (end != std::string::npos) return take(end, end + 1);
      if (eof_) {
        if (pending_.empty()) return std::nullopt;
        return take(pending_.size(), pending_.size());
      }
      fill();
    }
  }

 private:
  void fill() {
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
    const nfds_t count = stop_pipe[0] >= 0 ? 2 : 1;
    if (::poll(waits, count, -1) < 0) {
      if (errno != EINTR) eof_ = true;  // EINTR: next() looks at the signal
      return;
    }
    if (stop_requested) return;
    char chunk[65536];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
      eof_ = true;
    } else {
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
    wipe(chunk, sizeof chunk);
  }

  std::string take(std::size_t length, std::size_t consumed) {
    std::string line = pending_.substr(0, length);
    pending_.erase(0, consumed);
    // erase() moves the rest down and leaves the old bytes past the new end.
    wipe(pending_.data() + pending_.size(), pending_.capacity() - pending_.size());
    return line;
  }

  std::string pending_;
  bool eof_ = false;
};

// Writes one answer or progress line with write(2) rather than through
// std::cout: stdio's buffer lives as long as the process and would keep the
// tail of the last long answer, a listing's file names among it, after lock.
void write_line(const std::string& line) {
  const auto bytes = [](std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  // A reader that has gone away ends the process (SIGPIPE), as it did through stdio.
  if (write_all(STDOUT_FILENO, bytes(line))) (void)write_all(STDOUT_FILENO, bytes("\n"));
}

}  // namespace

int main() {
  forbid_core_dumps();
  stop_on_termination_signals();
  auto session = Session::open();
  if (!session) {
    std::cerr << session.error() << '\n';
    return 1;
  }
  RunnerQueue queue(**session, write_line);
  LineReader input;
  while (auto line = input.next()) {
    if (line->find_first_not_of(" \t\r") == std::string::npos) continue;
    queue.take(*line);  // wipes the line: it may carry the user's key
  }
  // Asked to end, the runner reads nothing more, and the requests still
  // waiting for their turn are answered without being run.
  if (stop_requested) {
    queue.abandon_waiting();
  } else {
    queue.drain();
  }
  (*session)->close();
  return 0;
}
