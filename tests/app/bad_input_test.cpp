// Every command fed with malformed arguments answers exactly one message and
// leaves the files on disk as they were.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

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

}  // namespace
}  // namespace mv::app
