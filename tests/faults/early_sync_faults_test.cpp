// A large file is synced while it is still being written. An early sync that
// fails must fail the hide or the restore as a failed closing sync would: the
// system reports a lost write once per open file, so after the early sync has
// heard of it the closing one may not.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/layer.h"
#include "library/early_sync.h"
#include "support/fault_run.h"
#include "support/runner.h"
#include "support/temp_dir.h"

namespace mv::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "fault test key";
// Narrows the fault points to fdatasync calls, so fault number 1 in the tests below is the first
// such call and not some earlier step.
const std::vector<std::pair<std::string, std::string>> kOnlyEarlySyncs = {{"MV_FAULT_ONLY", "fdatasync"}};

// Large enough for two early syncs: the first has begun long before the last byte.
std::vector<char> large_contents() {
  // Two full steps and 4103 bytes more, so the end falls on neither a step nor a 4096-byte
  // boundary.
  std::vector<char> bytes(2 * library::EarlySync::kStep + 4096 + 7);
  // A xorshift generator with a fixed start gives the same bytes on each run. The start must not
  // be zero, since zero would stay zero.
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state);
  }
  return bytes;
}

// A file that can't be opened reads as empty, which never equals the large contents, so a missing
// file fails the comparisons below.
std::vector<char> read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& file, const std::vector<char>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Names in `folder` that end with `extension`.
std::vector<std::string> leftovers(const fs::path& folder, const std::string& extension) {
  std::vector<std::string> found;
  for (const auto& item : fs::directory_iterator(folder))
    if (item.path().filename().string().ends_with(extension)) found.push_back(item.path().filename().string());
  return found;
}

// Each test gets a home with an empty vault and the large source file beside it. The runner that
// makes the vault ends with SetUp, so the tests start their own on the same home.
class EarlySyncFaults : public testing::Test {
 protected:
  void SetUp() override {
#ifdef MARROWVALE_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime must be the first library loaded";
#endif
    test::Runner runner(home_.path());
    ASSERT_TRUE(runner.call("create_vault", {{"key", kKey}}).ok);
    write_all(source_, contents_);
  }

  // Starts a runner just to ask it for the vault's folder; it is gone again when the statement
  // ends.
  fs::path files_dir() const { return test::Runner(home_.path()).vault_dir() / "files"; }

  // Must stay declared before source_, whose initializer uses it.
  test::TempDir home_;
  const std::vector<char> contents_ = large_contents();
  const fs::path source_ = home_ / "film.mov";
};

TEST_F(EarlySyncFaults, HidingFailsAndKeepsTheSource) {
  const auto run = test::run_with_fault(
      home_.path(), 1, {{"unlock", {{"key", kKey}}}, {"hide_file", {{"path", source_.string()}}}, {"list_files", {}}},
      kOnlyEarlySyncs);
  ASSERT_TRUE(run.fault_hit) << "a file this large is synced before its end";
  // Shows that the fault struck the unfinished file and not another one that is synced.
  EXPECT_TRUE(run.failed.path.ends_with(".part")) << run.failed.path;
  ASSERT_FALSE(run.answers[1].ok);
  EXPECT_TRUE(test::is_catalogue_message(run.answers[1].message())) << run.answers[1].message();
  EXPECT_TRUE(run.answers[2].value["files"].empty());
  EXPECT_TRUE(read_all(source_) == contents_) << "the source is untouched";
  EXPECT_TRUE(leftovers(files_dir(), ".part").empty());
  // The vault was empty before, so a single .vq file here would be a blob that no index entry
  // names.
  EXPECT_TRUE(leftovers(files_dir(), ".vq").empty());

  // A fresh runner without the fault, on the same home: the failed attempt must leave nothing that
  // blocks a second one.
  test::Runner again(home_.path());
  ASSERT_TRUE(again.call("unlock", {{"key", kKey}}).ok);
  EXPECT_TRUE(again.call("hide_file", {{"path", source_.string()}}).ok) << "hiding works once the disk does";
  EXPECT_FALSE(fs::exists(source_));
}

TEST_F(EarlySyncFaults, RestoringFailsAndKeepsTheBlob) {
  std::string id;
  {
    test::Runner runner(home_.path());
    ASSERT_TRUE(runner.call("unlock", {{"key", kKey}}).ok);
    const auto hidden = runner.call("hide_file", {{"path", source_.string()}});
    ASSERT_TRUE(hidden.ok);
    id = hidden.value["id"];
  }
  const fs::path dest = home_ / "restored" / "film.mov";
  // The folder is made beforehand and holds nothing else, so the check that it is empty afterwards
  // catches a leftover of whatever name.
  fs::create_directories(dest.parent_path());
  const auto run = test::run_with_fault(
      home_.path(), 1,
      {{"unlock", {{"key", kKey}}}, {"restore_file", {{"id", id}, {"dest", dest.string()}}}, {"list_files", {}}},
      kOnlyEarlySyncs);
  ASSERT_TRUE(run.fault_hit) << "a file this large is synced before its end";
  // The failed sync was of the file being written out, not of one in the vault.
  EXPECT_TRUE(run.failed.path.starts_with(dest.parent_path().string())) << run.failed.path;
  ASSERT_FALSE(run.answers[1].ok);
  EXPECT_TRUE(test::is_catalogue_message(run.answers[1].message())) << run.answers[1].message();
  EXPECT_EQ(run.answers[2].value["files"].size(), 1u) << "the file stays in the vault";
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_TRUE(fs::is_empty(dest.parent_path())) << "no transient file is left";

  test::Runner again(home_.path());
  ASSERT_TRUE(again.call("unlock", {{"key", kKey}}).ok);
  ASSERT_TRUE(again.call("restore_file", {{"id", id}, {"dest", dest.string()}}).ok);
  // Comparing the full contents shows that the failed restore left the blob whole, not merely
  // listed.
  EXPECT_TRUE(read_all(dest) == contents_);
}

}  // namespace
}  // namespace mv::app
