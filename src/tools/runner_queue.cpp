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
  return command == nullptr || command->takes_lock;  // an unknown name is refused in turn
}

}  // namespace

void RunnerQueue::take(std::string& line) {
  auto message = parse_message(line);
  Request request;
  if (!message) {
    request.refusal = describe(message.error(), kRunnerWording);
    return enqueue(std::move(request));
  }
  if (const auto id = message->find("id"); id != message->end()) {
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

void RunnerQueue::enqueue(Request request) {
  std::unique_lock lock(mutex_);
  ++unanswered_;
  if (!request.refusal && !waits_for_the_lock(request.cmd)) {
    lock.unlock();
    return start(std::move(request));
  }
  if (turn_taken_) {
    waiting_.push_back(std::move(request));
    return;
  }
  turn_taken_ = true;
  lock.unlock();
  start(std::move(request));
}

void RunnerQueue::start(Request request) {
  const bool in_turn = request.refusal || waits_for_the_lock(request.cmd);
  if (request.refusal) {
    const CommandOutcome refused = std::unexpected(*request.refusal);
    return answered(request, refused, in_turn);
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
      [this, request = std::move(request), in_turn](CommandOutcome outcome) { answered(request, outcome, in_turn); },
      std::move(report));
}

void RunnerQueue::answered(const Request& request, const CommandOutcome& outcome, bool in_turn) {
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
  if (next) start(std::move(*next));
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
  const CommandOutcome closing = std::unexpected(std::string(kClosingText));
  for (const auto& request : dropped) write(answer_line(request.has_id ? &request.id : nullptr, closing));
}

void RunnerQueue::write(const std::string& line) {
  std::lock_guard lock(output_);
  write_(line);
}

}  // namespace mv::tools
