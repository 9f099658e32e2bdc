// The headless command runner: the window's dispatcher without the window.
// Reads one request a line, {"cmd": "...", "args": {...}}, and answers each with
// one line, {"ok": value} or {"err": "message"}, in order. At the end of the
// input, or on SIGTERM, SIGINT or SIGHUP, it locks the vault as closing the
// window does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <future>
#include <iostream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "base/json_writer.h"
#include "base/secure.h"
#include "platform/process_guard.h"
#include "tools/layer.h"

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

std::string error_line(std::string_view message) {
  std::string line = "{\"err\":";
  json_out::string(line, message);
  line += '}';
  return line;
}

std::string answer_line(const CommandOutcome& outcome) {
  if (!outcome) return error_line(outcome.error());
  return "{\"ok\":" + *outcome + "}";
}

std::string handle(Dispatcher& dispatcher, std::string& line) {
  nlohmann::json request = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  wipe(line);  // it may carry the user's key
  if (request.is_discarded() || !request.is_object()) return error_line("invalid request: not a JSON object");
  const auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) return error_line("invalid request: \"cmd\" must be a string");
  nlohmann::json args = request.contains("args") ? std::move(request["args"]) : nlohmann::json::object();
  std::promise<CommandOutcome> answered;
  auto future = answered.get_future();
  dispatcher.submit(cmd->get<std::string>(), std::move(args),
                    [&answered](CommandOutcome outcome) { answered.set_value(std::move(outcome)); });
  return answer_line(future.get());
}

}  // namespace

int main() {
  forbid_core_dumps();
  stop_on_termination_signals();
  auto app = set_up_app_state();
  if (!app) {
    std::cerr << app.error() << '\n';
    return 1;
  }
  // The master key lives here for as long as the vault is unlocked.
  keep_out_of_swap_and_dumps(&(*app)->state.unlocked, sizeof((*app)->state.unlocked));
  {
    Dispatcher dispatcher(**app);
    LineReader input;
    while (auto line = input.next()) {
      if (line->find_first_not_of(" \t\r") == std::string::npos) continue;
      std::cout << handle(dispatcher, *line) << std::endl;
    }
  }
  std::lock_guard lock((*app)->mutex);
  lock_vault((*app)->state);
  return 0;
}
