#pragma once
// Drives the headless runner, marrowvale-cmd, as a child process with its own
// XDG folders, the way the window's page drives the dispatcher.
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>
#include "support/test_layers.h"

namespace mv::test {

struct Answer {
  bool ok = false;
  nlohmann::json value;  // the value when ok, else the message string
  std::string message() const { return ok ? std::string() : value.get<std::string>(); }
};

class Runner {
 public:
  // `home` receives data/ (XDG_DATA_HOME) and runtime/ (XDG_RUNTIME_DIR) unless
  // `env` overrides them. The process's stderr goes to `stderr_file` when one
  // is named, else to ours.
  explicit Runner(const std::filesystem::path& home, std::map<std::string, std::string> env = {},
                  const std::filesystem::path& stderr_file = {});
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;
  ~Runner();

  Answer call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // Sends a raw line and returns the raw answer line.
  std::string raw(const std::string& line);
  // Sends a raw line without waiting for anything.
  void send_raw(const std::string& line);
  // Reads the next answer line (after send()).
  std::string next_line();
  // Sends a request without waiting for its answer.
  void send(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object());
  // Ends the process with SIGKILL, as a crash or power cut would, and reaps it.
  void kill();
  // Closes the input and waits for the process; returns its exit status.
  int finish();
  // Waits for the process to end by itself, input still open; returns its exit
  // status, or -1 if a signal ended it. One that has not ended after a minute
  // is hung: it is killed and -2 returned.
  int wait_for_exit();
  pid_t pid() const { return pid_; }

  std::filesystem::path vault_dir() const { return data_ / "com.ostrinaworks.app" / "vault"; }
  std::filesystem::path temp_dir() const { return runtime_ / "Marrowvale"; }

 private:
  std::filesystem::path data_;
  std::filesystem::path runtime_;
  pid_t pid_ = -1;
  FILE* to_child_ = nullptr;
  FILE* from_child_ = nullptr;
};

// Runs marrowvale-cmd once with the given input; captures exit code and stderr.
struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
RunResult run_once(const std::map<std::string, std::string>& env, const std::string& input);

}  // namespace mv::test
