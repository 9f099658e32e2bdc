#include <gtest/gtest.h>

#include <fstream>

#include "base/messages.h"
#include "format/header.h"
#include "format/layer.h"
#include "support/temp_dir.h"

namespace mv::format {
namespace {

// A write that the system refuses still answers with the catalogue's text, and
// keeps the refusal itself for whoever reads a failing test.
TEST(HeaderWrite, AFailedWriteKeepsTheSystemCause) {
  test::TempDir dir;
  const auto not_a_folder = dir.path() / "plain-file";
  std::ofstream(not_a_folder) << "x";
  SecretString key(std::string("correct key text"));
  auto created = create_header(key);
  ASSERT_TRUE(created) << created.error();

  const auto written = write_header(not_a_folder, created->header);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), base::msg::io);
  EXPECT_EQ(written.error().cause(), std::errc::not_a_directory) << written.error();
  EXPECT_EQ(written.error().call(), "write_atomic");
}

}  // namespace
}  // namespace mv::format
