// The headless command runner: the window's dispatcher without the window.
// Reads one request a line, {"cmd": "...", "args": {...}}, and answers each with
// one line, {"ok": value} or {"err": "message"}, in order. At the end of the
// input it locks the vault as closing the window does.
#include <future>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "main/app_state.h"
#include "main/dispatcher.h"
#include "vault/json_writer.h"
#include "vault/secure.h"

namespace {

std::string error_line(std::string_view message) {
  std::string line = "{\"err\":";
  mv::json_out::string(line, message);
  line += '}';
  return line;
}

std::string answer_line(const mv::CommandOutcome& outcome) {
  if (!outcome) return error_line(outcome.error());
  return "{\"ok\":" + *outcome + "}";
}

std::string handle(mv::Dispatcher& dispatcher, std::string& line) {
  nlohmann::json request = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  mv::wipe(line);  // it may carry the user's key
  if (request.is_discarded() || !request.is_object()) return error_line("invalid request: not a JSON object");
  const auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) return error_line("invalid request: \"cmd\" must be a string");
  nlohmann::json args = request.contains("args") ? std::move(request["args"]) : nlohmann::json::object();
  std::promise<mv::CommandOutcome> answered;
  auto future = answered.get_future();
  dispatcher.submit(cmd->get<std::string>(), std::move(args),
                    [&answered](mv::CommandOutcome outcome) { answered.set_value(std::move(outcome)); });
  return answer_line(future.get());
}

}  // namespace

int main() {
  auto app = mv::set_up_app_state();
  if (!app) {
    std::cerr << app.error() << '\n';
    return 1;
  }
  {
    mv::Dispatcher dispatcher(**app);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      std::cout << handle(dispatcher, line) << std::endl;
    }
  }
  std::lock_guard lock((*app)->mutex);
  mv::lock_vault((*app)->state);
  return 0;
}
