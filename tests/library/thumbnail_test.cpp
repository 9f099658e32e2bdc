// Thumbnails and previews of protected pictures: the answers, the two caches and
// every failure, in-process over a real vault folder.
#include "library/thumbnail.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/messages.h"
#include "library/layer.h"
#include "library/media_fixture.h"
#include "media/render.h"
#include "support/pictures.h"
#include "support/temp_dir.h"

namespace mv::library {
namespace {

namespace fs = std::filesystem;

struct PictureVault {
  test::TempDir dir;
  VaultState state;
  test::ByteVector png;   // 400 × 200
  test::ByteVector text;  // not a picture

  PictureVault() {
    state.vault_dir = dir / "vault";
    state.temp_dir = dir / "temp";
    state.unlocked.emplace();
    png = test::make_picture(dir.path(), "convert -size 400x200 xc:'rgb(30,160,90)' p.png", "p.png");
    EXPECT_FALSE(png.empty());
    text = {'n', 'o', 't', 'e', 's'};
  }
  std::string add(std::string_view name, std::span<const std::uint8_t> content,
                  std::optional<std::uint64_t> recorded = std::nullopt) {
    return test::add_protected_file(*state.unlocked, state.vault_dir, name, content, recorded);
  }
  fs::path blob(const std::string& id) const { return blob_path(state.vault_dir, id); }
  OpenVault& open() { return opened.emplace(open_vault(state).value()); }
  std::optional<OpenVault> opened;
  fs::path thumb(const std::string& id) const { return thumbnail_path(state.vault_dir, id); }
  fs::path part(const std::string& id) const { return files_dir(state.vault_dir) / (id + ".thumbpart"); }
  // What a lock and the next unlock leave: the same index, an empty memory cache.
  void relock() { state.unlocked->thumbnails.clear(); }
  std::size_t files_in_vault() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(files_dir(state.vault_dir)), {}));
  }
};

std::string must(const Result<std::optional<std::string>>& answer) {
  EXPECT_TRUE(answer) << (answer ? "" : answer.error());
  if (!answer || !*answer) return "";
  return **answer;
}

void flip_byte(const fs::path& file, std::size_t at) {
  auto bytes = test::read_bytes(file);
  ASSERT_LT(at, bytes.size());
  bytes[at] ^= 0x01;
  test::write_bytes(file, bytes);
}

TEST(Thumbnail, IsMadeSealedBesideTheBlobAndServedFromMemoryNext) {
  PictureVault v;
  const auto id = v.add("photo.png", v.png);
  const auto first = must(thumbnail(v.open(), id));
  const auto picture = test::picture_of(first);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 320u);
  EXPECT_EQ(picture->height, 160u);
  EXPECT_TRUE(fs::is_regular_file(v.thumb(id)));
  EXPECT_FALSE(fs::exists(v.part(id)));
  EXPECT_EQ(fs::status(v.thumb(id)).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // With both files gone, only memory can answer.
  fs::remove(v.blob(id));
  fs::remove(v.thumb(id));
  EXPECT_EQ(must(thumbnail(v.open(), id)), first);
}

TEST(Thumbnail, AfterUnlockComesFromTheSealedFileWithoutTheBlob) {
  PictureVault v;
  const auto id = v.add("photo.png", v.png);
  const auto first = must(thumbnail(v.open(), id));
  ASSERT_FALSE(first.empty());
  v.relock();
  fs::remove(v.blob(id));
  EXPECT_EQ(must(thumbnail(v.open(), id)), first);
}

TEST(Thumbnail, UnusableSealedFileIsReplacedByAFreshOne) {
  PictureVault v;
  const auto id = v.add("photo.png", v.png);
  const auto other = v.add("other.png", v.png);
  const auto first = must(thumbnail(v.open(), id));
  ASSERT_FALSE(first.empty());
  const auto good = test::read_bytes(v.thumb(id));

  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"one byte changed", [&] { flip_byte(v.thumb(id), good.size() / 2); }},
      {"sealed as a blob (without the marker)",
       [&] {
         ASSERT_TRUE(write_protected_stream(std::span(good), v.thumb(id),
                                            *decode_file_key(v.state.unlocked->index.entries[0].key), id));
       }},
      {"another entry's thumbnail",
       [&] {
         ASSERT_FALSE(must(thumbnail(v.open(), other)).empty());
         fs::copy_file(v.thumb(other), v.thumb(id), fs::copy_options::overwrite_existing);
       }},
      {"not a stream at all",
       [&] {
         test::write_bytes(v.thumb(id), std::vector<std::uint8_t>{1, 2, 3});
       }},
      {"a folder in its place",
       [&] {
         fs::remove(v.thumb(id));
         fs::create_directory(v.thumb(id));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    v.relock();
    c.spoil();
    const auto spoiled = fs::is_regular_file(v.thumb(id)) ? test::read_bytes(v.thumb(id)) : test::ByteVector{};
    // Rendering is deterministic, so the fresh thumbnail is the same picture.
    EXPECT_EQ(must(thumbnail(v.open(), id)), first);
    if (fs::is_directory(v.thumb(id))) {
      fs::remove(v.thumb(id));
      continue;
    }
    EXPECT_NE(test::read_bytes(v.thumb(id)), spoiled);
    v.relock();
    fs::rename(v.blob(id), v.dir / "away");
    EXPECT_EQ(must(thumbnail(v.open(), id)), first) << "the new file opens";
    fs::rename(v.dir / "away", v.blob(id));
  }
}

TEST(Thumbnail, NullAnswersAreRememberedUntilTheNextLock) {
  PictureVault v;
  const auto text_id = v.add("notes.png", v.text);
  const auto named_id = v.add("photo.dat", v.png);
  const auto big_id = v.add("big.png", v.png, 83'886'081);
  for (const auto& id : {text_id, named_id, big_id}) {
    const auto answer = thumbnail(v.open(), id);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    EXPECT_EQ(v.state.unlocked->thumbnails.at(id), "");
    EXPECT_FALSE(fs::exists(v.thumb(id)));
  }
  // Not decodable: tried once, then answered from memory.
  fs::remove(v.blob(text_id));
  const auto again = thumbnail(v.open(), text_id);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  // Not a picture by name or size: the blob is never needed, after a lock either.
  fs::remove(v.blob(named_id));
  fs::remove(v.blob(big_id));
  v.relock();
  for (const auto& id : {named_id, big_id}) {
    const auto answer = thumbnail(v.open(), id);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
  }
}

TEST(Thumbnail, RecordedSizeLimitIsInclusive) {
  PictureVault v;
  const auto at_limit = v.add("edge.png", v.png, 83'886'080);
  EXPECT_FALSE(must(thumbnail(v.open(), at_limit)).empty());
}

TEST(Thumbnail, FailuresAreNotRemembered) {
  PictureVault v;
  const auto id = v.add("photo.png", v.png);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(thumbnail(v.open(), "0123456789abcdef0123456789abcdef").error(), msg::notFound);
  EXPECT_EQ(thumbnail(v.open(), id.substr(0, 31)).error(), msg::notFound);

  fs::rename(v.blob(id), v.dir / "away");
  EXPECT_EQ(thumbnail(v.open(), id).error(), msg::blobMissing);
  fs::rename(v.dir / "away", v.blob(id));
  flip_byte(v.blob(id), 40);
  EXPECT_EQ(thumbnail(v.open(), id).error(), msg::blobCorrupt);
  flip_byte(v.blob(id), 40);
  EXPECT_TRUE(v.state.unlocked->thumbnails.empty());
  EXPECT_FALSE(must(thumbnail(v.open(), id)).empty());

  auto& entry = v.state.unlocked->index.entries[0];
  const SecretString good_key = entry.key;
  const auto other = v.add("two.png", v.png);
  auto& second = v.state.unlocked->index.entries[1];
  second.key = SecretString(std::string_view("not base64!"));
  EXPECT_EQ(thumbnail(v.open(), other).error(), msg::corrupt);
  second.key = SecretString(std::string_view("AAAA"));
  EXPECT_EQ(thumbnail(v.open(), other).error(), msg::indexCorrupt);
  EXPECT_FALSE(v.state.unlocked->thumbnails.contains(other));
  (void)good_key;
}

// The blob is decrypted while the picture is decoded: a photograph of several
// chunks, whatever size the index records for it, gives the same thumbnail, and
// a damaged or cut blob fails even where the picture itself decodes before it.
TEST(Thumbnail, LargeBlobGivesTheSameAnswerWhateverItsRecordedSize) {
  PictureVault v;
  const auto photo =
      test::make_picture(v.dir.path(), "convert -size 1100x800 xc: +noise Random -quality 97 n.jpg", "n.jpg");
  ASSERT_GT(photo.size(), kChunkSize + kChunkSize / 2);
  const auto reference = render_jpeg(photo, 320, 82);
  ASSERT_TRUE(reference);
  const std::string expected = jpeg_data_url(SecretBytes(reference->span()));
  for (const std::uint64_t recorded : {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{kChunkSize},
                                       std::uint64_t{photo.size()}, std::uint64_t{photo.size()} * 3}) {
    SCOPED_TRACE("recorded size " + std::to_string(recorded));
    const auto id = v.add("noise.jpg", photo, recorded);
    EXPECT_EQ(must(thumbnail(v.open(), id)), expected);
    EXPECT_EQ(must(preview(v.open(), id)).substr(0, 23), "data:image/jpeg;base64,");
  }
}

TEST(Thumbnail, DamagedOrCutLargeBlobFailsAndIsNotRemembered) {
  PictureVault v;
  // The picture ends in the first chunk, long before the blob does.
  const auto photo = test::make_picture(
      v.dir.path(),
      "convert -size 300x200 xc: +noise Random -quality 90 s.jpg && head -c 1100000 /dev/zero | cat s.jpg - >n.jpg",
      "n.jpg");
  ASSERT_GT(photo.size(), kChunkSize + 1000);
  EXPECT_FALSE(must(thumbnail(v.open(), v.add("whole.jpg", photo))).empty());
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    std::string_view message;
  };
  const Case cases[] = {
      {"a byte changed in the last chunk", [](const fs::path& b) { flip_byte(b, fs::file_size(b) - 40); },
       msg::blobCorrupt},
      {"a byte changed in the first chunk", [](const fs::path& b) { flip_byte(b, 4000); }, msg::blobCorrupt},
      {"cut after the first chunk", [](const fs::path& b) { fs::resize_file(b, kStreamHeaderSize + kStoredChunkSize); },
       msg::blobCorrupt},
      {"gone", [](const fs::path& b) { fs::remove(b); }, msg::blobMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = v.add("noise.jpg", photo);
    c.spoil(v.blob(id));
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(thumbnail(v.open(), id).error(), c.message);
      EXPECT_EQ(preview(v.open(), id).error(), c.message);
    }
    EXPECT_FALSE(v.state.unlocked->thumbnails.contains(id));
    EXPECT_FALSE(fs::exists(v.thumb(id)));
  }
}

TEST(Thumbnail, AFileThatCannotBeKeptStillAnswersAndLeavesNoPartialFile) {
  PictureVault v;
  const auto id = v.add("photo.png", v.png);
  const auto reference = must(thumbnail(v.open(), id));
  v.relock();
  fs::remove(v.thumb(id));

  struct Case {
    const char* name;
    std::function<void()> block, unblock;
  };
  const Case cases[] = {
      {"a folder where the partial file goes", [&] { fs::create_directories(v.part(id) / "x"); },
       [&] { fs::remove_all(v.part(id)); }},
      {"a full folder where the thumbnail goes", [&] { fs::create_directories(v.thumb(id) / "x"); },
       [&] { fs::remove_all(v.thumb(id)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.block();
    EXPECT_EQ(must(thumbnail(v.open(), id)), reference);
    EXPECT_EQ(v.state.unlocked->thumbnails.at(id), reference);
    EXPECT_FALSE(fs::is_regular_file(v.part(id)));
    EXPECT_FALSE(fs::is_regular_file(v.thumb(id)));
    c.unblock();
    v.relock();
  }
}

TEST(Preview, RendersLargeWithoutKeepingAnything) {
  PictureVault v;
  const auto big =
      test::make_picture(v.dir.path(), "convert -size 3000x1500 xc:'rgb(200,40,40)' -quality 90 b.jpg", "b.jpg");
  ASSERT_FALSE(big.empty());
  const auto id = v.add("big.jpg", big, 104'857'600);  // 100 MiB recorded: previewed, no thumbnail
  const auto small = v.add("small.png", v.png);
  const auto before = v.files_in_vault();
  const auto first = must(preview(v.open(), id));
  const auto picture = test::picture_of(first);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 2400u);
  EXPECT_EQ(picture->height, 1200u);
  EXPECT_LE(test::distance(picture->at(1200, 600), {200, 40, 40}), 6);
  EXPECT_EQ(must(preview(v.open(), id)), first);
  const auto kept = test::picture_of(must(preview(v.open(), small)));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->width, 400u);
  EXPECT_EQ(v.files_in_vault(), before);
  EXPECT_TRUE(v.state.unlocked->thumbnails.empty());
  EXPECT_FALSE(*thumbnail(v.open(), id));
}

TEST(Preview, DecidesByNameAndSizeBeforeTheKeyAndTheBlob) {
  PictureVault v;
  const auto at_limit = v.add("edge.png", v.png, 167'772'160);
  const auto over = v.add("over.png", v.png, 167'772'161);
  const auto named = v.add("photo.dat", v.png);
  const auto text = v.add("notes.jpg", v.text);
  EXPECT_FALSE(must(preview(v.open(), at_limit)).empty());
  for (auto& e : v.state.unlocked->index.entries) {
    if (e.id == over || e.id == named) {
      fs::remove(v.blob(e.id));
      e.key = SecretString(std::string_view("damaged"));
    }
  }
  for (const auto& id : {over, named}) {
    const auto answer = preview(v.open(), id);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
  }
  const auto not_decodable = preview(v.open(), text);
  ASSERT_TRUE(not_decodable);
  EXPECT_FALSE(*not_decodable);

  fs::remove(v.blob(at_limit));
  EXPECT_EQ(preview(v.open(), at_limit).error(), msg::blobMissing);
  EXPECT_EQ(preview(v.open(), "0123456789abcdef0123456789abcdef").error(), msg::notFound);
  v.state.unlocked->index.entries[0].key = SecretString(std::string_view("AAAA"));
  EXPECT_EQ(preview(v.open(), at_limit).error(), msg::indexCorrupt);
}

}  // namespace
}  // namespace mv::library
