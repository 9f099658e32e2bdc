#include "tools/runner_queue.h"

#include <optional>
#include <utility>

#include "app/command_table.h"
#include "base/json_writer.h"

namespace mv::tools {
namespace {

// {"id":…,"ok":…} or {"id":…,"err":…}; the plain envelope without an id.
std::string answer_line(const nlohmann::json* id, const CommandOutcome& outcome) {
  std::string line = envelope(outcome);
  if (id == nullptr) return line;
  return "{\"id\":" + id->dump() + "," + line.substr(1);
}

std::string progress_line(const nlohmann::json& id, std::uint64_t done, std::uint64_t total) {
  std::string line = "{\"progress\":{\"id\":" + id.dump() + ",\"done\":";
  json_out::number(line, done);
  line += ",\"total\":";
  json_out::number(line, total);
  line += "}}";
  return line;
}

bool waits_for_the_lock(std::string_view cmd) {
  const CommandSpec* command = find_command(cmd);
  return command == nullptr || command->waits_for_lock();  // an unknown name is refused in turn
}

// An id is echoed as it came; one that is not a plain value is refused rather
// than written back whatever it holds.
bool echoable(const nlohmann::json& id) { return id.is_string() || id.is_number() || id.is_null(); }

constexpr std::string_view kIdRefusal = "invalid request: \"id\" must be a string, a number or null";

}  // namespace

struct RunnerQueue::Handoff {
  std::mutex mutex;
  bool starter_returned = false;
  std::optional<Request> next;  // the turn, handed back to a starter still in start()
};

void RunnerQueue::take(std::string& line) {
  auto message = parse_message(line);
  Request request;
  if (!message) {
    request.refusal = describe(message.error(), kRunnerWording);
    return enqueue(std::move(request));
  }
  if (const auto id = message->find("id"); id != message->end()) {
    if (!echoable(*id)) {
      request.refusal = std::string(kIdRefusal);
      return enqueue(std::move(request));
    }
    request.id = *id;
    request.has_id = true;
  }
  if (const auto progress = message->find("progress"); progress != message->end()) {
    request.progress = progress->is_boolean() && progress->get<bool>();
  }
  auto taken = take_request(*message);
  if (taken) {
    request.cmd = std::move(taken->cmd);
    request.args = std::move(taken->args);
  } else {
    request.refusal = describe(taken.error(), kRunnerWording);
  }
  enqueue(std::move(request));
}

void RunnerQueue::take_overlong() {
  Request request;
  request.refusal = describe(Malformed::not_an_object, kRunnerWording);
  enqueue(std::move(request));
}

void RunnerQueue::enqueue(Request request) {
  std::unique_lock lock(mutex_);
  ++unanswered_;
  if (!request.refusal && !waits_for_the_lock(request.cmd)) {
    lock.unlock();
    return start(std::move(request), nullptr);
  }
  if (turn_taken_) {
    waiting_.push_back(std::move(request));
    return;
  }
  turn_taken_ = true;
  lock.unlock();
  run_turns(std::move(request));
}

// A request answered at once (a refusal, an unknown name, the closing text)
// hands its turn back here, and the next one starts from this loop: starting
// it from inside the answer would nest two calls a request, and a few hundred
// thousand refusals queued behind an unlock would run out of stack. A request
// answered later, on a worker, starts the next turns from there.
void RunnerQueue::run_turns(Request first) {
  std::optional<Request> current = std::move(first);
  while (current) {
    auto handoff = std::make_shared<Handoff>();
    start(std::move(*current), handoff);
    std::lock_guard lock(handoff->mutex);
    handoff->starter_returned = true;
    current = std::move(handoff->next);
  }
}

void RunnerQueue::start(Request request, std::shared_ptr<Handoff> handoff) {
  const bool in_turn = request.refusal || waits_for_the_lock(request.cmd);
  if (request.refusal) {
    const CommandOutcome refused = base::fail(*request.refusal);
    return answered(request, refused, in_turn, handoff);
  }
  Watch::Report report;
  if (request.progress) {
    report = [this, id = request.id](std::uint64_t done, std::uint64_t total) {
      write(progress_line(id, done, total));
    };
  }
  auto cmd = request.cmd;
  auto args = std::move(request.args);
  session_.submit(
      cmd, std::move(args),
      [this, request = std::move(request), in_turn, handoff = std::move(handoff)](CommandOutcome outcome) {
        answered(request, outcome, in_turn, handoff);
      },
      std::move(report));
}

void RunnerQueue::answered(const Request& request, const CommandOutcome& outcome, bool in_turn,
                           const std::shared_ptr<Handoff>& handoff) {
  write(answer_line(request.has_id ? &request.id : nullptr, outcome));
  std::optional<Request> next;
  {
    std::lock_guard lock(mutex_);
    if (in_turn) {
      if (waiting_.empty()) {
        turn_taken_ = false;
      } else {
        next = std::move(waiting_.front());
        waiting_.pop_front();
      }
    }
    --unanswered_;
  }
  idle_.notify_all();
  if (!next) return;
  if (handoff) {
    std::lock_guard lock(handoff->mutex);
    if (!handoff->starter_returned) {
      handoff->next = std::move(next);
      return;
    }
  }
  run_turns(std::move(*next));
}

void RunnerQueue::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return unanswered_ == 0; });
}

void RunnerQueue::abandon_waiting() {
  std::deque<Request> dropped;
  {
    std::unique_lock lock(mutex_);
    dropped.swap(waiting_);
    // The running commands answer first: they were asked for before these.
    idle_.wait(lock, [&] { return unanswered_ == dropped.size(); });
    unanswered_ = 0;
  }
  const CommandOutcome closing = base::fail(kClosingText);
  for (const auto& request : dropped) write(answer_line(request.has_id ? &request.id : nullptr, closing));
}

void RunnerQueue::write(const std::string& line) {
  std::lock_guard lock(output_);
  write_(line);
}

}  // namespace mv::tools
