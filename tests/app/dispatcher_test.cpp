/*
 * Requests go straight to a Dispatcher inside the test process, and each answer comes back through
 * a future, so a test can wait with a deadline or check that an answer is still pending. Holding
 * AppState's mutex from the test thread shows which requests depend on it: "status" stays pending
 * until the release, while "open_support" and refused requests must finish regardless. The browser
 * tests also replace the desktop seen by this process and read back what was handed to it.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "app/layer.h"
#include "base/messages.h"
#include "support/fake_desktop.h"

namespace mv::app {
namespace {

using namespace std::chrono_literals;

// The Dispatcher is built on a reference to this state, so callers declare the state first and it
// is destroyed last.
std::unique_ptr<AppState> app_in(const std::filesystem::path& dir) {
  auto app = std::make_unique<AppState>();
  app->state.vault_dir = dir / "vault";
  app->state.temp_dir = dir / "temp";
  return app;
}

std::future<CommandOutcome> submit(Dispatcher& d, const char* name, nlohmann::json args = nlohmann::json::object()) {
  // A promise can only be moved; sharing it lets the callback be copied. A second answer to one
  // request would make set_value throw.
  auto promise = std::make_shared<std::promise<CommandOutcome>>();
  auto future = promise->get_future();
  d.submit(name, std::move(args), [promise](CommandOutcome outcome) { promise->set_value(std::move(outcome)); });
  return future;
}

TEST(OpenSupport, HandsTheSupportAddressToTheDefaultBrowser) {
  test::FakeDesktop desktop;
  desktop.register_default("x-scheme-handler/https");
  desktop.apply_to_this_process();
  auto app = app_in(desktop.root());
  Dispatcher dispatcher(*app, 2);
  const auto outcome = submit(dispatcher, "open_support").get();
  ASSERT_TRUE(outcome) << outcome.error();
  // Outcomes carry JSON text, so a null result is the four characters null.
  EXPECT_EQ(*outcome, "null");
  EXPECT_EQ(desktop.wait_for_record(), std::string(MARROWVALE_SUPPORT_URL) + "\n");
  EXPECT_TRUE(std::string_view(MARROWVALE_SUPPORT_URL).ends_with("/suporte.html"));
  EXPECT_TRUE(std::string_view(MARROWVALE_SUPPORT_URL).starts_with("https://"));
}

TEST(OpenSupport, CompletesWhileEveryWorkerWaitsForTheLock) {
  test::FakeDesktop desktop;
  desktop.register_default("x-scheme-handler/https");
  desktop.apply_to_this_process();
  auto app = app_in(desktop.root());
  Dispatcher dispatcher(*app, 2);

  // Taken before anything is submitted, so no "status" can slip through. Declared after the
  // dispatcher, it is also released first if an assertion returns early.
  std::unique_lock held(app->mutex);  // a long command holds the lock
  auto blocked_a = submit(dispatcher, "status");
  auto blocked_b = submit(dispatcher, "status");
  auto blocked_c = submit(dispatcher, "status");  // queued behind the two busy workers
  auto support = submit(dispatcher, "open_support");
  ASSERT_EQ(support.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(support.get());
  std::this_thread::sleep_for(2s);  // the lock is still held several seconds in
  EXPECT_EQ(blocked_a.wait_for(0s), std::future_status::timeout);
  held.unlock();
  for (auto* f : {&blocked_a, &blocked_b, &blocked_c}) EXPECT_EQ(f->get().value(), "\"none\"");
}

TEST(OpenSupport, ReportsWhenNoBrowserCanBeStarted) {
  test::FakeDesktop desktop;  // nothing registered
  desktop.apply_to_this_process();
  ::setenv("PATH", (desktop.root() / "system").c_str(), 1);  // no xdg-open either
  auto app = app_in(desktop.root());
  Dispatcher dispatcher(*app, 1);
  const auto outcome = submit(dispatcher, "open_support").get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), msg::browser);
}

TEST(Dispatch, UnknownNamesAndBadArgumentsNeverTakeTheLock) {
  test::TempDir dir;
  auto app = app_in(dir.path());
  Dispatcher dispatcher(*app, 1);
  std::unique_lock held(app->mutex);
  auto unknown = submit(dispatcher, "no_such_command");
  // The number 5 is refused as a key before the lock is needed; otherwise the only worker would
  // block and the waits below would time out.
  auto bad = submit(dispatcher, "unlock", {{"key", 5}});
  ASSERT_EQ(unknown.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(bad.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(unknown.get());
  EXPECT_FALSE(bad.get());
}

TEST(Dispatch, BodiesNeverOverlap) {
  test::TempDir dir;
  auto app = app_in(dir.path());
  Dispatcher dispatcher(*app, 4);
  std::vector<std::future<CommandOutcome>> results;
  for (int i = 0; i < 40; ++i) results.push_back(submit(dispatcher, i % 2 ? "status" : "lock"));
  for (auto& r : results) EXPECT_TRUE(r.get());
}

}  // namespace
}  // namespace mv::app
