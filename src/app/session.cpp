#include "app/session.h"

#include <future>
#include <utility>

#include "app/layer.h"
#include "base/json_writer.h"
#include "base/messages.h"
#include "base/secure.h"
#include "platform/process_guard.h"
#include "platform/scratch_memory.h"

namespace mv::app {

std::string_view describe(Malformed fault, const MalformedWording& wording) {
  return fault == Malformed::not_an_object ? wording.not_an_object : wording.cmd_not_a_string;
}

std::expected<nlohmann::json, Malformed> parse_message(char* text, std::size_t size) {
  // No request nests anywhere near this deep. A deeper one is stopped while it
  // is read: copying or writing out a value takes a call per level, and one
  // nested 100,000 deep would run the thread out of stack. Once too deep,
  // nothing more is kept, so the refused text costs no memory either.
  bool too_deep = false;
  const auto nesting_limit = [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    const bool opens =
        event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= kMaxRequestNesting) too_deep = true;
    return !too_deep;
  };
  nlohmann::json message = nlohmann::json::parse(text, text + size, nesting_limit, /*allow_exceptions=*/false);
  if (size > 0) wipe(text, size);
  if (too_deep || message.is_discarded() || !message.is_object()) return std::unexpected(Malformed::not_an_object);
  return message;
}

std::expected<nlohmann::json, Malformed> parse_message(std::string& text) {
  auto message = parse_message(text.data(), text.size());
  wipe(text);
  return message;
}

std::expected<Request, Malformed> take_request(nlohmann::json& message) {
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return std::unexpected(Malformed::cmd_not_a_string);
  Request request{cmd->get<std::string>(), nlohmann::json::object()};
  if (message.contains("args")) request.args = std::move(message["args"]);
  return request;
}

std::expected<Request, Malformed> parse_request(std::string& text) {
  auto message = MV_TRY(parse_message(text));
  return take_request(message);
}

std::string ok_envelope(std::string_view json_value) {
  // Sized once: a listing's answer runs to megabytes, and growing the text to
  // take the closing brace would copy all of it into a buffer twice its size.
  std::string out;
  out.reserve(json_value.size() + 7);
  prefer_big_pages(out.data(), out.capacity());
  out = "{\"ok\":";
  out += json_value;
  out += '}';
  return out;
}

std::string err_envelope(std::string_view message) {
  std::string out = "{\"err\":";
  json_out::string(out, message);
  out += '}';
  return out;
}

std::string err_envelope(const base::Error& error) { return err_envelope(std::string_view(error.text())); }

std::string envelope(const CommandOutcome& outcome) {
  return outcome ? ok_envelope(*outcome) : err_envelope(outcome.error());
}

Session::Session(std::unique_ptr<AppState> app, std::size_t workers)
    : app_(std::move(app)), dispatcher_(*app_, workers) {}

Session::~Session() { close(); }

Result<std::unique_ptr<Session>> Session::open() {
  auto app = MV_TRY(set_up_app_state());
  // The master key lives here for as long as the vault is unlocked.
  keep_out_of_swap_and_dumps(&app->state.unlocked, sizeof(app->state.unlocked));
  return std::make_unique<Session>(std::move(app));
}

void Session::submit(std::string_view cmd, nlohmann::json args, Done done, Watch::Report report) {
  if (app_->open_elsewhere) {
    // Whatever it is, it would work on the vault of the process that holds it.
    done(fail(msg::alreadyOpen));
    return;
  }
  bool closing = false;
  {
    std::lock_guard lock(mutex_);
    if (!closing_) {
      ++in_flight_;
    } else {
      closing = true;
    }
  }
  if (closing) {
    // Only a requester racing the end gets here; whoever waits for the answer
    // must still get one.
    done(fail(kClosingText));
    return;
  }
  dispatcher_.submit(
      cmd, std::move(args),
      [this, done = std::move(done)](CommandOutcome outcome) {
        try {
          done(std::move(outcome));
        } catch (...) {
          // The requester's delivery failed; the command has still ended.
        }
        finished();
      },
      std::move(report));
}

CommandOutcome Session::call(std::string_view cmd, nlohmann::json args) {
  std::promise<CommandOutcome> answered;
  auto future = answered.get_future();
  submit(cmd, std::move(args), [&answered](CommandOutcome outcome) { answered.set_value(std::move(outcome)); });
  return future.get();
}

void Session::finished() {
  std::vector<std::function<void()>> then;
  {
    std::lock_guard lock(mutex_);
    if (--in_flight_ > 0) return;
    then.swap(when_idle_);
    // Notified under the lock: close() may return, and the session go, as
    // soon as the count it waits for is seen.
    idle_.notify_all();
  }
  for (auto& f : then) f();
}

std::size_t Session::in_flight() const {
  std::lock_guard lock(mutex_);
  return in_flight_;
}

bool Session::closing() const {
  std::lock_guard lock(mutex_);
  return closing_;
}

void Session::when_idle(std::function<void()> then) {
  {
    std::lock_guard lock(mutex_);
    if (in_flight_ > 0) {
      when_idle_.push_back(std::move(then));
      return;
    }
  }
  then();
}

void Session::close() {
  {
    std::unique_lock lock(mutex_);
    if (closed_) return;
    closing_ = true;
    // Locking only after the running commands means none of them can unlock
    // the vault again or leave an opened copy behind once we are gone.
    idle_.wait(lock, [this] { return in_flight_ == 0; });
    closed_ = true;
  }
  // The temporary folder of a vault open elsewhere holds the other process's copies.
  if (app_->open_elsewhere) return;
  std::lock_guard lock(app_->mutex);
  lock_vault(app_->state);
}

}  // namespace mv::app
