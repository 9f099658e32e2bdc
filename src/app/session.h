#pragma once
// What the window and the headless runner share around the dispatcher: reading
// a request, writing its answer, knowing which commands are still running, and
// ending with every command answered and the vault locked.
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/command_outcome.h"
#include "app/dispatcher.h"
#include "app/layer.h"

namespace mv::app {

// A command asked for by name, with its arguments (an object unless the
// requester sent something else, which the command then refuses).
struct Request {
  std::string cmd;
  nlohmann::json args;
};

// Why a request text could not become a command. Each front end words these
// its own way; the words are part of its wire protocol.
enum class Malformed { not_an_object, cmd_not_a_string };

struct MalformedWording {
  std::string_view not_an_object;
  std::string_view cmd_not_a_string;
};

inline constexpr MalformedWording kRunnerWording{"invalid request: not a JSON object",
                                                 "invalid request: \"cmd\" must be a string"};
inline constexpr MalformedWording kPageWording{"invalid message from the page",
                                               "invalid message: \"cmd\" must be a string"};

std::string_view describe(Malformed fault, const MalformedWording& wording);

// How many objects and arrays a request may nest, itself included.
inline constexpr int kMaxRequestNesting = 64;

// Parses `size` bytes at `text` as one JSON object and wipes them: the text of
// an unlock or create_vault request holds the user's key. A text nested deeper
// than kMaxRequestNesting is not an object we take.
std::expected<nlohmann::json, Malformed> parse_message(char* text, std::size_t size);
std::expected<nlohmann::json, Malformed> parse_message(std::string& text);

// Takes the command name and arguments out of a parsed message; a missing
// "args" is an empty object.
std::expected<Request, Malformed> take_request(nlohmann::json& message);

// Both steps, for a requester whose whole message is the request.
std::expected<Request, Malformed> parse_request(std::string& text);

// The answer texts: {"ok":value} and {"err":"message"}.
std::string ok_envelope(std::string_view json_value);
std::string err_envelope(std::string_view message);
// A failure's answer carries its text only; the cause stays behind.
std::string err_envelope(const base::Error& error);
inline std::string err_envelope(const char* message) { return err_envelope(std::string_view(message)); }
std::string envelope(const CommandOutcome& outcome);

// The answer to a command that arrives once closing has begun.
inline constexpr std::string_view kClosingText = "the app is closing";

class Session {
 public:
  using Done = Dispatcher::Done;

  explicit Session(std::unique_ptr<AppState> app, std::size_t workers = 4);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Closes first if nobody did: no vault stays unlocked past its session.
  ~Session();

  // Sets up the state from the user's folders and keeps the master key out of
  // swap and core dumps.
  static Result<std::unique_ptr<Session>> open();

  // Returns at once; `done` runs with the outcome on a worker thread (or on
  // this one, for a name no command has). The command counts as in flight
  // until `done` has returned. Once closing has begun, nothing new runs and
  // `done` gets an error at once; so does every command while the vault is
  // open in another process.
  // `report`, when given, hears of the command's progress on the worker thread.
  void submit(std::string_view cmd, nlohmann::json args, Done done, Watch::Report report = {});
  // Submits and waits for the outcome.
  CommandOutcome call(std::string_view cmd, nlohmann::json args);

  std::size_t in_flight() const;
  // Whether close() has begun: from then on no command is taken.
  bool closing() const;
  // Runs `then` once no command is in flight: at once on this thread if none
  // is, otherwise on the thread whose command was the last to finish.
  void when_idle(std::function<void()> then);

  // Takes no new command, waits until every running one has answered, then
  // locks the vault (unless another process has it). Later calls do nothing.
  // Never from inside a `done`.
  void close();

  AppState& app() { return *app_; }

 private:
  void finished();

  std::unique_ptr<AppState> app_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t in_flight_ = 0;
  bool closing_ = false;
  bool closed_ = false;
  std::vector<std::function<void()>> when_idle_;
  // Declared last so that it goes first: its workers are joined while the
  // members they report to still exist.
  Dispatcher dispatcher_;
};

}  // namespace mv::app
