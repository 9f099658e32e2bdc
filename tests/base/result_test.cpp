/*
 * Checks that an Error keeps the system error code and call name behind it while comparing by its
 * message alone, and that both survive being passed up through MV_TRY. The small helpers below
 * form the chain: one fails or yields a value, the others unwrap it and return early on failure.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/messages.h"

namespace mv::base {
namespace {

std::string printed(const Error& error) {
  std::ostringstream out;
  out << error;
  return out.str();
}

TEST(Error, KeepsItsCauseForTheReaderOfATestButComparesByText) {
  // The cause and the call name show up only through cause(), call() and printing; text() stays
  // the bare message.
  const Error caused(msg::io, std::make_error_code(std::errc::no_space_on_device), "fsync");
  EXPECT_EQ(caused.text(), msg::io);
  EXPECT_EQ(caused, Error(msg::io));  // the cause never changes which failure it is
  EXPECT_EQ(caused.cause(), std::errc::no_space_on_device);
  EXPECT_EQ(printed(caused),
            std::string(msg::io) + " [fsync: " + std::make_error_code(std::errc::no_space_on_device).message() + "]");
  EXPECT_EQ(printed(Error(msg::io)), msg::io);
}

Result<int> parsed(bool ok) {
  if (!ok) return fail(msg::corrupt, std::make_error_code(std::errc::invalid_argument), "parse");
  return 7;
}

// On success MV_TRY yields the 7, so the result is 14; on failure the function returns parsed's
// error before the multiplication.
Result<int> doubled(bool ok) { return MV_TRY(parsed(ok)) * 2; }

Status checked(bool ok) {
  // or_fail turns a bare error_code into an Error with the given message, keeping the code as its
  // cause.
  MV_TRY(or_fail(
      ok ? std::expected<void, std::error_code>{} : std::unexpected(std::make_error_code(std::errc::permission_denied)),
      msg::io, "open"));
  return {};
}

TEST(Error, PassesUpThroughTryWithItsCause) {
  EXPECT_EQ(doubled(true), 14);
  const auto failed = doubled(false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), msg::corrupt);
  EXPECT_EQ(failed.error().cause(), std::errc::invalid_argument);
  EXPECT_EQ(failed.error().call(), "parse");

  EXPECT_TRUE(checked(true));
  const auto refused = checked(false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), msg::io);
  EXPECT_EQ(refused.error().cause(), std::errc::permission_denied);
}

}  // namespace
}  // namespace mv::base
