/*
 * Exercises how a request text becomes a command, how an outcome becomes an answer envelope, and
 * how a session runs commands, counts them and closes. The first tests call the parsing and
 * envelope functions directly, for the runner's and the window's wording. The later ones hand an
 * AppState in a temporary folder to a Session and keep a reference to it, so that they can hold
 * its mutex or look at its fields while commands run. Promises and futures order the threads
 * there, so a test must release the lock or the delivery it holds back before it waits for an
 * answer.
 */
#include "app/session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

#include "app/command_table.h"
#include "app/layer.h"
#include "base/messages.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

constexpr const char* kKey = "session test key";

// Only the paths are set and neither folder is created. Two states built from the same `dir` share
// one vault, which the open-elsewhere test relies on.
std::unique_ptr<AppState> app_in(const std::filesystem::path& dir) {
  auto app = std::make_unique<AppState>();
  app->state.vault_dir = dir / "vault";
  app->state.temp_dir = dir / "temp";
  return app;
}

// Takes a pointer and a size, not a string, so that a caller can look at a buffer whose string has
// already been emptied.
bool all_zero(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// How the runner answers a line and the window a message's malformed request;
// both texts are read by the other side letter for letter.
std::string runner_answer(std::string text) {
  // The parser empties the string it is given, so `text` is taken by value and the caller's copy
  // stays usable.
  auto request = parse_request(text);
  return request ? "accepted" : err_envelope(describe(request.error(), kRunnerWording));
}

// Reading a message takes two steps, the parse and then taking the request out of it. Either may
// fail, and both errors go through the page's wording.
std::string page_answer(std::string text) {
  auto message = parse_message(text);
  if (!message) return err_envelope(describe(message.error(), kPageWording));
  auto request = take_request(*message);
  return request ? "accepted" : err_envelope(describe(request.error(), kPageWording));
}

TEST(SessionRequests, MalformedRequestsKeepEachFrontEndsWording) {
  const std::string runner_not_object = R"({"err":"invalid request: not a JSON object"})";
  const std::string runner_no_cmd = R"({"err":"invalid request: \"cmd\" must be a string"})";
  const std::string page_not_object = R"({"err":"invalid message from the page"})";
  const std::string page_no_cmd = R"({"err":"invalid message: \"cmd\" must be a string"})";
  struct Case {
    const char* text;
    bool object;
  };
  // `object` tells whether the text is a complete JSON object, which alone picks the expected
  // error. The third text names a command but lacks its closing brace, so it counts as no object.
  const Case cases[] = {
      {"", false},
      {"not json", false},
      {"{\"cmd\":\"status\"", false},
      {"[\"status\"]", false},
      {"42", false},
      {"\"status\"", false},
      {"null", false},
      {"{}", true},
      {"{\"args\":{}}", true},
      {"{\"cmd\":null}", true},
      {"{\"cmd\":7,\"args\":{}}", true},
      {"{\"cmd\":[\"status\"]}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(runner_answer(c.text), c.object ? runner_no_cmd : runner_not_object);
    EXPECT_EQ(page_answer(c.text), c.object ? page_no_cmd : page_not_object);
  }
}

// A request nested `levels` deep in all, its arguments holding the rest.
std::string nested_request(int levels) {
  // With 3 levels `inner` is 1, which gives {"x":[]} inside "args". `levels` must be at least 2,
  // since a negative count would turn into a huge string length.
  const int inner = levels - 2;  // the request and its "args"
  return R"({"cmd":"status","args":{"x":)" + std::string(inner, '[') + std::string(inner, ']') + "}}";
}

// Both front ends refuse a request nested deeper than the limit while reading
// it: writing out or copying a value nested 100,000 deep ran out of stack.
TEST(SessionRequests, RefusesRequestsNestedDeeperThanTheLimit) {
  const std::string page_not_object = R"({"err":"invalid message from the page"})";
  struct Case {
    int levels;
    bool accepted;
  };
  // The limit itself must pass and one level more must fail, which pins the comparison to the
  // exact edge.
  for (const Case c :
       {Case{3, true}, Case{kMaxRequestNesting, true}, Case{kMaxRequestNesting + 1, false}, Case{100000, false}}) {
    SCOPED_TRACE(c.levels);
    EXPECT_EQ(runner_answer(nested_request(c.levels)),
              c.accepted ? "accepted" : R"({"err":"invalid request: not a JSON object"})");
    EXPECT_EQ(page_answer(nested_request(c.levels)), c.accepted ? "accepted" : page_not_object);
  }
  // Objects count as arrays do, anywhere in the request.
  std::string deep_id = R"({"cmd":"status","id":)";
  // The depth sits in "id", beside the arguments, so a check that looked only at "args" would miss
  // it.
  for (int i = 0; i < 100000; ++i) deep_id += R"({"a":)";
  // The last brace closes the request itself, so the text is well formed and its depth is the only
  // reason to refuse it.
  deep_id += "1" + std::string(100000, '}') + "}";
  EXPECT_EQ(page_answer(deep_id), page_not_object);
}

TEST(SessionRequests, TakesTheNameAndArgumentsAsSent) {
  struct Case {
    const char* text;
    const char* cmd;
    nlohmann::json args;
  };
  // Missing arguments become an empty object, but an explicit null or a number is passed on
  // unchanged. A further member such as "op" does not disturb the other two.
  const Case cases[] = {
      {R"({"cmd":"status","args":{}})", "status", nlohmann::json::object()},
      {R"({"cmd":"status"})", "status", nlohmann::json::object()},  // no args: an empty object
      {R"({"cmd":"unlock","args":{"key":"k"},"op":"invoke"})", "unlock", {{"key", "k"}}},
      {R"({"cmd":"lock","args":5})", "lock", 5},  // for the command to refuse
      {R"({"cmd":"nope","args":null})", "nope", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    auto request = parse_request(text);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->cmd, c.cmd);
    EXPECT_EQ(request->args, c.args);
  }
}

TEST(SessionRequests, TheRequestTextIsWipedWhetherOrNotItParses) {
  // One text parses, one has a "cmd" of the wrong type, and the last lacks its closing brace, so
  // the parse itself fails.
  for (const char* text : {R"({"cmd":"unlock","args":{"key":"my secret key text"}})",
                           R"({"cmd":1,"args":{"key":"my secret key text"}})", R"({"key":"my secret key text")"}) {
    SCOPED_TRACE(text);
    std::string line = text;
    // Pointer and capacity are taken before the parse, because the string is empty afterwards. The
    // check then covers the whole old buffer, not just the length of the text.
    const char* bytes = line.data();
    const std::size_t capacity = line.capacity();
    (void)parse_request(line);
    EXPECT_TRUE(line.empty());
    EXPECT_TRUE(all_zero(bytes, capacity));

    // The vector also holds the terminating zero, while the length passed on leaves it out.
    std::vector<char> message(text, text + std::strlen(text) + 1);
    (void)parse_message(message.data(), message.size() - 1);
    EXPECT_TRUE(all_zero(message.data(), message.size()));
  }
}

TEST(SessionEnvelopes, AnswersAreOneJsonObject) {
  struct Case {
    CommandOutcome outcome;
    const char* text;
  };
  const Case cases[] = {
      {json_null(), R"({"ok":null})"},
      {JsonText(R"({"a":[1,"b"]})"), R"({"ok":{"a":[1,"b"]}})"},
      {JsonText("\"locked\""), R"({"ok":"locked"})"},
      {std::unexpected(Message("Chave incorreta.")), R"({"err":"Chave incorreta."})"},
      {std::unexpected(Message("a \"b\" \\ c\nd\x01")), R"({"err":"a \"b\" \\ c\nd\u0001"})"},
      {std::unexpected(Message("Não há 日本")), R"({"err":"Não há 日本"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(envelope(c.outcome), c.text);
    EXPECT_EQ(c.outcome ? ok_envelope(*c.outcome) : err_envelope(c.outcome.error()), c.text);
  }
}

TEST(SessionCommands, CountsCommandsUntilTheyHaveAnswered) {
  test::TempDir dir;
  auto app = app_in(dir.path());
  // Moving the unique_ptr does not move the object it points to, so this reference stays good
  // while the session keeps the state.
  AppState& state = *app;
  Session session(std::move(app), 2);
  EXPECT_EQ(session.in_flight(), 0u);
  bool idle_now = false;
  session.when_idle([&] { idle_now = true; });
  EXPECT_TRUE(idle_now) << "nothing running: at once";

  // "status" needs this mutex, so both commands below stay unfinished and the count of 2 does not
  // depend on timing.
  std::unique_lock held(state.mutex);  // a long command holds the lock
  std::promise<CommandOutcome> first, second;
  session.submit("status", nlohmann::json::object(), [&](CommandOutcome o) { first.set_value(std::move(o)); });
  session.submit("status", nlohmann::json::object(), [&](CommandOutcome o) { second.set_value(std::move(o)); });
  EXPECT_EQ(session.in_flight(), 2u);
  std::promise<std::size_t> idle;
  // The callback reads the counter itself, so the future shows that the count is already 0 when
  // the callback runs.
  session.when_idle([&] { idle.set_value(session.in_flight()); });

  // A name no command has is answered at once and never counts as running.
  EXPECT_EQ(session.call("no_such_command", nlohmann::json::object()).error(), unknown_command_text("no_such_command"));
  EXPECT_EQ(session.in_flight(), 2u);

  // Must come before the waits below, or neither command could ever answer.
  held.unlock();
  EXPECT_EQ(idle.get_future().get(), 0u);
  EXPECT_EQ(first.get_future().get().value(), "\"none\"");
  EXPECT_EQ(second.get_future().get().value(), "\"none\"");
  EXPECT_EQ(session.in_flight(), 0u);
}

// Closing while an unlock is still running: it finishes and answers first, and
// only then is the vault locked, so nothing stays unlocked after the end.
TEST(SessionClose, WaitsForTheRunningCommandsThenLocks) {
  // Closing has to wait in both stages: before the command's body has done its work, and after it,
  // while the callback is still running.
  enum class Stage { body_waits_for_the_lock, answer_being_delivered };
  for (const Stage stage : {Stage::body_waits_for_the_lock, Stage::answer_being_delivered}) {
    SCOPED_TRACE(static_cast<int>(stage));
    test::TempDir dir;
    auto app = app_in(dir.path());
    AppState& state = *app;
    Session session(std::move(app), 2);
    ASSERT_TRUE(session.call("create_vault", {{"key", kKey}}));
    ASSERT_TRUE(session.call("lock", nlohmann::json::object()));
    // Gives closing something to remove, so that the check for a missing temp folder below means
    // something.
    std::filesystem::create_directories(state.state.temp_dir / "opened");  // an opened copy

    std::unique_lock held(state.mutex, std::defer_lock);
    if (stage == Stage::body_waits_for_the_lock) held.lock();
    std::promise<void> deliver;
    auto delivered = deliver.get_future().share();
    std::promise<CommandOutcome> unlocked;
    std::promise<void> answering;  // the body has ended and its answer is on its way
    // In the second stage the callback reports that the body has ended, then blocks until the test
    // lets it deliver.
    session.submit("unlock", {{"key", kKey}}, [&, delivered](CommandOutcome o) {
      if (stage == Stage::answer_being_delivered) {
        answering.set_value();
        delivered.wait();
      }
      unlocked.set_value(std::move(o));
    });
    // close() blocks until the running command has answered, so it needs a thread of its own. The
    // loop after it waits until closing has begun, so the next call surely meets a closing
    // session.
    auto closed = std::async(std::launch::async, [&] { session.close(); });
    while (!session.closing()) std::this_thread::yield();

    // In the first stage this thread holds the state's mutex itself, so the refusal has to come
    // without waiting for it.
    EXPECT_EQ(session.call("status", nlohmann::json::object()).error(), kClosingText) << "no new command once closing";
    if (stage == Stage::answer_being_delivered) {
      // The key derivation may still run when closing begins, on a busy machine.
      answering.get_future().wait();
      {
        std::lock_guard look(state.mutex);
        EXPECT_TRUE(state.state.unlocked) << "locked before the unlock had answered";
      }
      deliver.set_value();
    } else {
      held.unlock();
    }
    closed.get();
    const auto answer = unlocked.get_future().get();
    EXPECT_TRUE(answer) << answer.error();
    EXPECT_FALSE(state.state.unlocked);
    EXPECT_FALSE(std::filesystem::exists(state.state.temp_dir));
    EXPECT_EQ(session.in_flight(), 0u);
    session.close();  // again: nothing more happens
  }
}

// Another process holds the vault: every command, whatever its name or
// arguments, gets the one refusal; the vault stays as it was, and closing
// leaves the other process's opened copies alone.
TEST(SessionOpenElsewhere, RefusesEveryCommandAndTouchesNothing) {
  test::TempDir dir;
  {
    // This session ends with its block, so the vault is complete on disk before the second state
    // is built on it.
    Session writer(app_in(dir.path()), 1);
    ASSERT_TRUE(writer.call("create_vault", {{"key", kKey}}));
    ASSERT_TRUE(writer.call("create_folder", {{"name", "Fotos"}, {"parent", nullptr}}));  // writes the index
  }
  auto app = app_in(dir.path());
  // The flag alone stands in for the other process, and it is set before the session takes the
  // state over.
  app->open_elsewhere = true;
  const auto vault = app->state.vault_dir;
  const auto opened = app->state.temp_dir / "copy" / "note.txt";
  std::filesystem::create_directories(opened.parent_path());
  test::write_text(opened, "the other process's opened copy");
  const auto header = test::read_text(vault / "vault.json");
  const auto index = test::read_text(vault / "index.vq");
  {
    AppState& state = *app;
    Session session(std::move(app), 2);
    std::vector<std::pair<std::string, nlohmann::json>> calls = {
        {"unlock", {{"key", kKey}}},
        {"create_folder", {{"name", "Pasta"}, {"parent", nullptr}}},
        {"create_vault", {{"key", kKey}}},
        {"no_such_command", nlohmann::json::object()},
    };
    // Adds each command in the table with empty arguments, so a command added later is covered
    // without touching this test.
    for (const CommandSpec& command : all_commands()) calls.emplace_back(command.name, nlohmann::json::object());
    for (const auto& [cmd, args] : calls) {
      const auto outcome = session.call(cmd, args);
      ASSERT_FALSE(outcome) << cmd;
      // Unknown names and missing arguments get this same text, so the refusal comes ahead of
      // their own errors.
      EXPECT_EQ(outcome.error(), msg::alreadyOpen) << cmd;
    }
    EXPECT_FALSE(state.state.unlocked);
    EXPECT_EQ(session.in_flight(), 0u);
  }  // closes
  // Read after the session is gone, so what its closing does to the temp folder is covered too.
  EXPECT_EQ(test::read_text(opened), "the other process's opened copy");
  EXPECT_EQ(test::read_text(vault / "vault.json"), header);
  EXPECT_EQ(test::read_text(vault / "index.vq"), index);
}

}  // namespace
}  // namespace mv::app
