// What the window's host changes in the texts passing between the page and
// the commands: paths that are not UTF-8, and who may send a message.
#include <gtest/gtest.h>

#include "host/page_origin.h"
#include "host/raw_paths.h"

namespace mv::host {
namespace {

TEST(RawPaths, UnicodePathsPassUnchangedAndOthersComeBackByteForByte) {
  RawPaths raw;
  const std::string latin1 = "/home/ana/fotos/f\xE9rias.jpg";            // é in Latin-1
  const std::string replaced = "/home/ana/fotos/f\xEF\xBF\xBDrias.jpg";  // U+FFFD in its place
  EXPECT_EQ(raw.for_page("/home/ana/f\xC3\xA9rias.jpg"), "/home/ana/f\xC3\xA9rias.jpg");

  const std::string stand_in = raw.for_page(latin1);
  EXPECT_EQ(raw.for_page(latin1), stand_in);  // the same path again, as a drag's drop after its enter
  EXPECT_NE(raw.for_page("/tmp/\xFF"), stand_in);
  // The page gets a text it can carry, naming no file: not the path with its
  // bad bytes replaced, which another file may really be called.
  EXPECT_TRUE(is_valid_utf8(stand_in));
  EXPECT_NE(stand_in, replaced);
  EXPECT_FALSE(stand_in.starts_with("/"));

  nlohmann::json inspect = {{"path", stand_in}};
  raw.restore(inspect);
  EXPECT_EQ(inspect["path"], latin1);
  nlohmann::json restore = {{"id", stand_in}, {"dest", stand_in}};
  raw.restore(restore);
  EXPECT_EQ(restore["dest"], latin1);
  EXPECT_EQ(restore["id"], stand_in);  // only the texts that name files on disk
}

TEST(RawPaths, TextsThatOnlyLookLikeStandInsStay) {
  RawPaths raw;
  const std::string stand_in = raw.for_page("/tmp/\xFF");
  const std::string prefix = stand_in.substr(0, stand_in.find_last_not_of("0123456789") + 1);
  for (const std::string& text : {prefix + "1", prefix + "", prefix + "x", prefix + "99999999999999", "/" + stand_in,
                                  std::string("/tmp/\xEF\xBF\xBD")}) {
    SCOPED_TRACE(text);
    nlohmann::json args = {{"path", text}};
    raw.restore(args);
    EXPECT_EQ(args["path"], text);
  }
  nlohmann::json not_an_object = nlohmann::json::array({stand_in});
  raw.restore(not_an_object);
  EXPECT_EQ(not_an_object[0], stand_in);
}

TEST(PageOrigin, OnlyTheSameOriginIsThePage) {
  struct Case {
    const char* uri;
    bool page;
  };
  const Case cases[] = {
      {"marrowvale://app", true},
      {"marrowvale://app/", true},
      {"marrowvale://app/index.html", true},
      {"marrowvale://app?x=1", true},
      {"marrowvale://app#top", true},
      {"marrowvale://application/", false},
      {"marrowvale://app.evil/", false},
      {"marrowvale://app@evil/", false},
      {"marrowvale://ap", false},
      {"about:blank", false},
      {"data:text/html,<script>", false},
      {"http://127.0.0.1:1420/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_page_uri(c.uri, "marrowvale://app"), c.page) << c.uri;
  EXPECT_TRUE(is_page_uri("http://127.0.0.1:1420/", "http://127.0.0.1:1420"));
  EXPECT_FALSE(is_page_uri("http://127.0.0.1:14200/", "http://127.0.0.1:1420"));
  EXPECT_FALSE(is_page_uri("marrowvale://app/", ""));
}

}  // namespace
}  // namespace mv::host
