/*
 * Builds a failed outcome from a message, a system error code and a detail word, and checks that
 * the envelope holds the message alone.
 */
#include <gtest/gtest.h>

#include "app/session.h"
#include "base/messages.h"

namespace mv::app {
namespace {

TEST(AnswerOfAFailure, CarriesTheTextAndNeverTheCause) {
  const CommandOutcome failed =
      std::unexpected(base::Error(base::msg::io, std::make_error_code(std::errc::no_space_on_device), "fsync"));
  EXPECT_EQ(envelope(failed), std::string(R"({"err":")") + std::string(base::msg::io) + "\"}");
}

}  // namespace
}  // namespace mv::app
