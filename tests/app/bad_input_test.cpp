// Every command fed with malformed arguments answers exactly one message and
// leaves the files on disk as they were.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/command_table.h"
#include "app/layer.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

constexpr const char* kKey = "bad input key";

// Every file below `root` with its contents.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    const auto name = std::filesystem::relative(item.path(), root).string();
    files[name] = item.is_regular_file() ? test::read_text(item.path()) : std::string("<dir>");
  }
  return files;
}

std::vector<nlohmann::json> wrong_values() {
  return {nullptr, 7, -1, 3.5, true, nlohmann::json::object(), nlohmann::json::array(), nlohmann::json::array({1})};
}

TEST(BadInput, EveryCommandRefusesMalformedArgumentsWithOneMessage) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  ASSERT_TRUE(runner.call("create_folder", {{"name", "Pasta"}, {"parent", nullptr}}).ok);
  const auto before = snapshot(home / "data");
  const std::string huge(4 << 20, 'x');
  const std::string unknown_id(32, 'a');

  int calls = 0;
  for (const CommandSpec& command : all_commands()) {
    if (command.args().empty()) continue;  // no arguments to get wrong
    SCOPED_TRACE(std::string(command.name));
    std::vector<nlohmann::json> inputs;
    inputs.push_back(nlohmann::json::object());  // every key missing
    // A well-formed call to start from: every text an unknown id.
    nlohmann::json good = nlohmann::json::object();
    for (const ArgSpec& arg : command.args())
      good[std::string(arg.name)] =
          arg.type == ArgType::text_list ? nlohmann::json::array({unknown_id}) : nlohmann::json(unknown_id);
    inputs.push_back(good);  // unknown ids
    for (const ArgSpec& arg : command.args()) {
      for (const auto& wrong : wrong_values()) {
        if (arg.type == ArgType::text_or_null && wrong.is_null()) continue;  // null is valid there
        nlohmann::json args = good;
        args[std::string(arg.name)] = wrong;
        inputs.push_back(args);
      }
      nlohmann::json args = good;
      args[std::string(arg.name)] =
          arg.type == ArgType::text_list ? nlohmann::json::array({huge}) : nlohmann::json(huge);
      inputs.push_back(args);
    }
    for (const auto& args : inputs) {
      const auto answer = runner.call(std::string(command.name), args);
      ++calls;
      EXPECT_FALSE(answer.ok) << args.dump().substr(0, 200);
      EXPECT_TRUE(answer.value.is_string()) << answer.value.dump().substr(0, 200);
      EXPECT_FALSE(answer.message().empty());
    }
  }
  // Raw lines: not JSON, invalid escapes, a lone surrogate, bytes that are not UTF-8.
  for (const std::string& line : {std::string(R"({"cmd":"create_folder","args":{"name":"\ud800"}})"),
                                  std::string(R"({"cmd":"create_folder","args":{"name":"\x"}})"),
                                  std::string("{\"cmd\":\"create_folder\",\"args\":{\"name\":\"\xff\xfe\"}}"),
                                  std::string(R"({"cmd":"rename_folder","args":{"id":)"), std::string("\x01\x02")}) {
    const auto answer = nlohmann::json::parse(runner.raw(line), nullptr, false);
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer.size(), 1u);
    EXPECT_TRUE(answer.contains("err"));
    ++calls;
  }
  EXPECT_EQ(runner.call("status").value, "unlocked");
  EXPECT_EQ(snapshot(home / "data"), before) << "nothing on disk changed";
  RecordProperty("calls", calls);
}

// A library's exception inside a command (here an allocation the system
// refuses) fails that command with a message; it must not end the process,
// which holds the keys and the opened copies.
TEST(BadInput, AnExceptionInACommandIsAnAnswerNotTheEndOfTheProcess) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator ends the process itself when memory runs out";
#endif
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);
  // An index below the size cap, but larger than the process may allocate.
  const auto index = runner.vault_dir() / "index.vq";
  test::write_text(index, "x");
  ASSERT_EQ(::truncate(index.c_str(), off_t{900} << 20), 0);

  std::ifstream status("/proc/" + std::to_string(runner.pid()) + "/status");
  std::string line;
  std::uint64_t vm_kib = 0;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) vm_kib = std::stoull(line.substr(7));
  ASSERT_GT(vm_kib, 0u);
  // Room for the key derivation (64 MiB) and a thread, not for the index.
  const rlimit limit{(vm_kib << 10) + (256u << 20), (vm_kib << 10) + (256u << 20)};
  ASSERT_EQ(::prlimit(runner.pid(), RLIMIT_AS, &limit, nullptr), 0);

  const auto unlock = runner.call("unlock", {{"key", kKey}});
  ASSERT_FALSE(unlock.ok);
  EXPECT_EQ(unlock.message(), "Não foi possível ler ou gravar o arquivo.");
  EXPECT_EQ(runner.call("status").value, "locked") << "the runner still answers";
}

// While alive, a write to a runner that has died fails in this thread instead
// of ending the whole test program with SIGPIPE, so the test reports the
// runner's end. The mask is this thread's alone and is put back after.
class PipeErrorsAsValues {
 public:
  PipeErrorsAsValues() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~PipeErrorsAsValues() {
    const timespec now{};
    while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

 private:
  sigset_t pipe_{}, before_{};
};

// The virtual memory the runner has now, in bytes.
std::uint64_t address_space_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  std::uint64_t vm_kib = 0;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) vm_kib = std::stoull(line.substr(7));
  return vm_kib << 10;
}

// Refusals answered at once, queued by the hundred thousand behind a slow
// command, each start the next in its turn; they once did so from inside the
// previous answer, and the worker's stack ran out.
TEST(BadInput, RefusalsQueuedBehindAnUnlockAnswerInOrder) {
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  ASSERT_TRUE(runner.call("lock").ok);
  constexpr int kRefused = 200000;
  const std::string refusals[] = {R"({"err":"invalid request: not a JSON object"})",
                                  R"({"err":"command no_such_command not found"})"};
  // Written from a thread of its own: the answers come back meanwhile.
  PipeErrorsAsValues reading;
  std::thread writer([&] {
    PipeErrorsAsValues writing;
    runner.send("unlock", {{"key", kKey}});
    for (int i = 0; i < kRefused; ++i) runner.send_raw(i % 2 == 0 ? "not json" : R"({"cmd":"no_such_command"})");
    runner.send_raw(R"({"id":"last","cmd":"status"})");
  });
  EXPECT_EQ(runner.next_line(), R"({"ok":null})");
  int in_order = 0;
  for (int i = 0; i < kRefused; ++i) in_order += runner.next_line() == refusals[i % 2] ? 1 : 0;
  writer.join();
  EXPECT_EQ(in_order, kRefused);
  EXPECT_EQ(runner.next_line(), R"({"id":"last","ok":"unlocked"})");
}

// Nesting is bounded while the line is read, and only a plain id is echoed:
// one nested 100,000 deep once ended the runner as its answer was written.
TEST(BadInput, DeepOrCompoundIdsAreRefusedWithoutRunningTheCommand) {
  test::TempDir home;
  test::Runner runner(home.path());
  PipeErrorsAsValues guard;
  const std::string deep(100000, '[');
  const std::string not_an_object = R"({"err":"invalid request: not a JSON object"})";
  const std::string compound_id = R"({"err":"invalid request: \"id\" must be a string, a number or null"})";
  struct Case {
    std::string line;
    std::string answer;
  };
  const Case cases[] = {
      {R"({"id":)" + deep + std::string(100000, ']') + R"(,"cmd":"status"})", not_an_object},
      {R"({"cmd":"create_vault","args":{"key":)" + deep + std::string(100000, ']') + "}}", not_an_object},
      {R"({"id":["two"],"cmd":"create_vault","args":{"key":"correct horse"}})", compound_id},
      {R"({"id":{"n":4},"cmd":"create_vault","args":{"key":"correct horse"}})", compound_id},
      {R"({"id":true,"cmd":"status"})", compound_id},
      {R"({"id":null,"cmd":"status"})", R"({"id":null,"ok":"none"})"},
      {R"({"id":-2.5,"cmd":"status"})", R"({"id":-2.5,"ok":"none"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(runner.raw(c.line), c.answer) << c.line.substr(0, 80);
  EXPECT_EQ(runner.call("status").value, "none") << "no vault was created";
}

// A request line past the cap is refused without being held: its bytes are
// dropped as they come, so neither memory nor time grows with it, and the
// line after it is read and answered as usual.
TEST(BadInput, ALineLongerThanAnyRequestIsRefusedAndTheNextAnswered) {
#ifdef MARROWVALE_SANITIZED
  GTEST_SKIP() << "the sanitizer's allocator ends the process itself when memory runs out";
#endif
  test::TempDir home;
  test::Runner runner(home.path());
  ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
  // Room for the runner's work, not for holding the line; a request it would
  // otherwise take and answer, id echoed.
  const std::uint64_t room = address_space_of(runner.pid()) + (std::uint64_t{256} << 20);
  const rlimit limit{room, room};
  ASSERT_EQ(::prlimit(runner.pid(), RLIMIT_AS, &limit, nullptr), 0);
  const std::string giant = R"({"cmd":"status","id":")" + std::string(std::size_t{200} << 20, 'x') + "\"}";

  PipeErrorsAsValues reading;
  std::thread writer([&] {
    PipeErrorsAsValues writing;
    runner.send_raw(giant);
    runner.send_raw(R"({"id":"after","cmd":"status"})");
  });
  EXPECT_EQ(runner.next_line(), R"({"err":"invalid request: not a JSON object"})");
  EXPECT_EQ(runner.next_line(), R"({"id":"after","ok":"unlocked"})");
  writer.join();
}

}  // namespace
}  // namespace mv::app
