#pragma once
// The runner's requests, in flight while the next line is read: the commands
// that take the vault's lock run one at a time in the order they were asked
// for, and those the command table marks as never waiting for it run at once,
// so a cancel reaches the command it means. Every answer and progress report is
// one line, written whole.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/session.h"
#include "tools/layer.h"

namespace mv::tools {

class RunnerQueue {
 public:
  using WriteLine = std::function<void(const std::string& line)>;

  RunnerQueue(Session& session, WriteLine write) : session_(session), write_(std::move(write)) {}
  RunnerQueue(const RunnerQueue&) = delete;
  RunnerQueue& operator=(const RunnerQueue&) = delete;

  // One request line; wiped once parsed, since it may carry the user's key.
  void take(std::string& line);
  // A request line too long to be read, refused in its turn as malformed.
  void take_overlong();

  // Waits until every request taken so far has answered.
  void drain();
  // Waits for the running commands, then answers the requests still waiting
  // for their turn with the closing text instead of running them.
  void abandon_waiting();

 private:
  struct Request {
    std::string cmd;
    nlohmann::json args;
    nlohmann::json id;  // null when the requester sent none
    bool has_id = false;
    bool progress = false;
    // A request that cannot become a command is refused in its turn, as one
    // that can is answered in its own.
    std::optional<std::string> refusal;
  };

  // Whoever starts a request in its turn and whoever hears its answer agree
  // here on who starts the next one.
  struct Handoff;

  void enqueue(Request request);
  void run_turns(Request first);
  void start(Request request, std::shared_ptr<Handoff> handoff);
  void answered(const Request& request, const CommandOutcome& outcome, bool in_turn,
                const std::shared_ptr<Handoff>& handoff);
  void write(const std::string& line);

  Session& session_;
  WriteLine write_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Request> waiting_;  // in order, behind the one whose turn it is
  bool turn_taken_ = false;
  std::size_t unanswered_ = 0;
  std::mutex output_;
};

}  // namespace mv::tools
