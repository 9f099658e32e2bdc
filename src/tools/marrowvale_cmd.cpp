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
#include "platform/durable_files.h"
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
// Every byte is wiped once its line has been handed out. A line longer than
// any request is not held: its bytes are dropped as they come, up to its line
// feed, and the line is reported as overlong, so a giant costs neither memory
// nor time and the lines after it (a cancel) are read as soon as they come.
class LineReader {
 public:
  static constexpr std::size_t kMaxLine = std::size_t{64} << 20;

  struct Line {
    std::string text;  // empty when overlong
    bool overlong = false;
  };

  ~LineReader() { wipe(pending_); }

  // The next line without its line feed; nothing at the end of the input or
  // once a termination signal came, even with lines still waiting.
  std::optional<Line> next() {
    for (;;) {
      if (stop_requested) return std::nullopt;
      // Only the bytes not searched yet: searching from the start after every
      // read would cost the square of a long line's length.
      const auto end = pending_.find('\n', scanned_);
      if (end != std::string::npos) {
        if (end - head_ > kMaxLine) overlong_ = true;  // its end came in the same read
        return take(end - head_, end + 1 - head_);
      }
      scanned_ = pending_.size();
      if (overlong_ || pending_.size() - head_ > kMaxLine) drop_pending();
      if (eof_) {
        if (pending_.size() == head_ && !overlong_) return std::nullopt;
        return take(pending_.size() - head_, pending_.size() - head_);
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
      compact();
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
    wipe(chunk, sizeof chunk);
  }

  // The line of `length` bytes at head_, past `consumed` bytes (its line feed
  // included); the bytes it took are wiped where they were.
  std::optional<Line> take(std::size_t length, std::size_t consumed) {
    Line line;
    line.overlong = overlong_;
    if (!overlong_) line.text.assign(pending_, head_, length);
    overlong_ = false;
    wipe(pending_.data() + head_, consumed);
    head_ += consumed;
    scanned_ = head_;
    if (head_ == pending_.size()) {
      // Nothing waits: the buffer starts over, and one grown by a long line
      // goes back to the heap (wiped there) rather than staying that large.
      if (pending_.capacity() > kKeptCapacity) {
        std::string().swap(pending_);
      } else {
        pending_.clear();
      }
      head_ = scanned_ = 0;
    }
    return line;
  }

  // Moves the start of the next line to the front before more is read, so
  // the lines already handed out never make the buffer grow.
  void compact() {
    if (head_ == 0) return;
    const std::size_t old_size = pending_.size();
    pending_.erase(0, head_);
    // erase() moves the rest down and leaves the old bytes past the new end.
    wipe(pending_.data() + pending_.size(), old_size - pending_.size());
    scanned_ -= head_;
    head_ = 0;
  }

  // The line so far is too long: its bytes are forgotten as they come, up to
  // its end. Only the bytes held need wiping: past them the buffer is wiped
  // already (take() and compact() see to it).
  void drop_pending() {
    wipe(pending_.data(), pending_.size());
    pending_.clear();
    head_ = scanned_ = 0;
    overlong_ = true;
  }

  static constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;
  std::string pending_;
  std::size_t head_ = 0;     // where the next line starts; the bytes before are wiped
  std::size_t scanned_ = 0;  // searched for a line feed up to here
  bool overlong_ = false;    // the line being read went past kMaxLine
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
    std::cerr << session.error().text() << '\n';
    return 1;
  }
  RunnerQueue queue(**session, write_line);
  LineReader input;
  while (auto line = input.next()) {
    if (line->overlong) {
      queue.take_overlong();
      continue;
    }
    if (line->text.find_first_not_of(" \t\r") == std::string::npos) continue;
    queue.take(line->text);  // wipes the line: it may carry the user's key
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
