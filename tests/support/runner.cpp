/*
 * Starts marrowvale-cmd with redirected standard streams and exchanges lines with it: a JSON
 * request goes down one pipe, its answer line comes back by the other. A Runner keeps one child
 * for many requests, while run_once feeds a whole input from a file and reads the output files
 * after the exit. The three ways to end a Runner's child each reap it, close both streams and set
 * pid_ to -1, so a later one, the destructor's finish() included, returns at once.
 */
#include "support/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_layers.h"

namespace mv::test {
namespace {

// The caller keeps its own descriptors and has to close them. A failed exec shows up only as exit
// status 127.
pid_t spawn(const std::map<std::string, std::string>& env, int in_fd, int out_fd, int err_fd) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    if (err_fd >= 0) ::dup2(err_fd, 2);
    // dup2 clears close-on-exec on 0 to 2, so those survive the exec; the rest up to 1023 are
    // closed, inherited ones without the flag included.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    for (const auto& [name, value] : env) {
      // An empty value takes the variable away, even one inherited from the test's own
      // environment.
      if (value.empty())
        ::unsetenv(name.c_str());
      else
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ::execl(MARROWVALE_CMD_PATH, "marrowvale-cmd", nullptr);
    ::_exit(127);
  }
  return pid;
}

}  // namespace

Runner::Runner(const std::filesystem::path& home, std::map<std::string, std::string> env,
               const std::filesystem::path& stderr_file)
    : data_(home / "data"), runtime_(home / "runtime") {
  std::filesystem::create_directories(runtime_);
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
  // try_emplace leaves a value the caller has given as it is.
  env.try_emplace("XDG_DATA_HOME", data_.string());
  env.try_emplace("XDG_RUNTIME_DIR", runtime_.string());
  env.try_emplace("GSETTINGS_BACKEND", "memory");
  // The members follow an override, so that vault_dir() and temp_dir() point where the child was
  // told to work.
  if (env["XDG_DATA_HOME"] != data_.string()) data_ = env["XDG_DATA_HOME"];
  if (env["XDG_RUNTIME_DIR"] != runtime_.string()) runtime_ = env["XDG_RUNTIME_DIR"];
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int err_fd =
      stderr_file.empty() ? -1 : ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  pid_ = spawn(env, in[0], out[1], err_fd);
  // The parent drops the child's ends: with out[1] still open here, next_line() would never see
  // the end of the output.
  if (err_fd >= 0) ::close(err_fd);
  ::close(in[0]);
  ::close(out[1]);
  to_child_ = ::fdopen(in[1], "w");
  from_child_ = ::fdopen(out[0], "r");
}

Runner::~Runner() { finish(); }

std::string Runner::raw(const std::string& line) {
  send_raw(line);
  return next_line();
}

void Runner::send_raw(const std::string& line) {
  std::fputs(line.c_str(), to_child_);
  std::fputc('\n', to_child_);
  // Without the flush the line would sit in the stdio buffer, and both sides would wait for each
  // other.
  std::fflush(to_child_);
}

std::string Runner::next_line() {
  std::string answer;
  // An int keeps EOF apart from the byte 0xFF. Output that has ended gives an empty string, just
  // as an empty line does.
  int ch = 0;
  while ((ch = std::fgetc(from_child_)) != EOF && ch != '\n') answer += static_cast<char>(ch);
  return answer;
}

Answer Runner::call(const std::string& cmd, const nlohmann::json& args) {
  const std::string line = raw(nlohmann::json{{"cmd", cmd}, {"args", args}}.dump());
  // Parsing without exceptions lets the error carry the line itself; a child that died gives an
  // empty line and throws here too.
  const auto parsed = nlohmann::json::parse(line, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) throw std::runtime_error("bad answer line: " + line);
  if (parsed.contains("ok")) return {true, parsed["ok"]};
  return {false, parsed.at("err")};
}

// The answer stays in the pipe: read it with next_line() before the next call(), which would
// otherwise take it for its own.
void Runner::send(const std::string& cmd, const nlohmann::json& args) {
  const std::string line = nlohmann::json{{"cmd", cmd}, {"args", args}}.dump();
  std::fputs(line.c_str(), to_child_);
  std::fputc('\n', to_child_);
  std::fflush(to_child_);
}

void Runner::kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  std::fclose(to_child_);
  std::fclose(from_child_);
  pid_ = -1;
}

int Runner::finish() {
  if (pid_ < 0) return -1;
  // Closing the input comes before the wait, since its end is what tells the child to stop; the
  // output stays open until the child has ended.
  std::fclose(to_child_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  std::fclose(from_child_);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Runner::wait_for_exit() {
  if (pid_ < 0) return -1;
  int status = 0;
  pid_t done = 0;
  // waitpid returns 0 while the child runs, so this polls every 20 ms, 3000 times at most, and
  // leaves done at 0 when time runs out.
  for (int waited_ms = 0; (done = ::waitpid(pid_, &status, WNOHANG)) == 0 && waited_ms < 60000; waited_ms += 20)
    ::usleep(20000);
  if (done == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  std::fclose(to_child_);
  std::fclose(from_child_);
  pid_ = -1;
  if (done == 0) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Files instead of pipes: the child cannot block on a full pipe while the parent waits for its
// exit.
RunResult run_once(const std::map<std::string, std::string>& env, const std::string& input) {
  TempDir io;
  write_text(io / "in", input);
  const int in_fd = ::open((io / "in").c_str(), O_RDONLY | O_CLOEXEC);
  const int out_fd = ::open((io / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int err_fd = ::open((io / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const pid_t pid = spawn(env, in_fd, out_fd, err_fd);
  ::close(in_fd);
  ::close(out_fd);
  ::close(err_fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(io / "out"), read_text(io / "err")};
}

}  // namespace mv::test
