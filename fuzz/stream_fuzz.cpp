// The protected-stream readers. Half the inputs are read as stream files as
// they are; the other half are plaintexts that are written as a valid stream
// and then damaged at a place the input chooses: the reader must then either
// refuse or give back exactly the original plaintext. The in-place reader of
// whole streams must agree with the chunk-by-chunk one on every file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "library/blob_stream.h"

namespace {

const std::filesystem::path& scratch() {
  // In memory where possible: every write is synced to its device.
  static const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                                ? std::filesystem::path("/dev/shm")
                                                : std::filesystem::temp_directory_path();
  static const std::filesystem::path path = base / ("mv-stream-fuzz-" + std::to_string(::getpid()));
  return path;
}

void write_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Both refuse with the same message, or both give the same bytes; the in-place
// reader's plaintext only grows, from storage that never moves.
void readers_agree(const mv::base::Key32& key, const std::string& id) {
  mv::base::SecretBytes by_chunks;
  mv::library::MemorySink sink(by_chunks);
  const auto chunked = mv::library::read_protected_stream(scratch(), key, id, sink);
  mv::base::SecretBytes whole;
  std::size_t seen = 0;
  const std::uint8_t* place = nullptr;
  const auto in_place =
      mv::library::read_protected_stream_whole(scratch(), key, id, whole, [&](std::span<const std::uint8_t> so_far) {
        if (so_far.size() < seen || (seen != 0 && so_far.data() != place)) __builtin_trap();
        seen = so_far.size();
        place = so_far.data();
      });
  if (bool(chunked) != bool(in_place)) __builtin_trap();
  if (!chunked && chunked.error() != in_place.error()) __builtin_trap();
  if (chunked && (whole.size() != by_chunks.size() ||
                  (!whole.empty() && std::memcmp(whole.data(), by_chunks.data(), whole.size()) != 0)))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mv::base::Key32 key;
  key.data()[0] = 7;
  const std::string id = "0123456789abcdef0123456789abcdef";
  mv::library::DiscardSink sink;
  if (size == 0 || data[0] % 2 == 0) {
    write_file(scratch(), data, size);
    readers_agree(key, id);
    return 0;
  }
  if (size < 5) return 0;
  // Byte 0 odd: bytes 1-4 choose the damage, the rest is the plaintext.
  std::uint32_t where = 0;
  std::memcpy(&where, data + 1, 4);
  const std::span<const std::uint8_t> plaintext(data + 5, size - 5);
  const auto written = mv::library::write_protected_stream(plaintext, scratch(), key, id);
  if (!written) __builtin_trap();
  const auto stream_size = std::filesystem::file_size(scratch());
  const auto at = where % (stream_size + 1);
  switch ((where >> 28) % 3) {
    case 0: std::filesystem::resize_file(scratch(), at); break;  // cut short
    case 1: {                                                    // one bit changed
      if (at == stream_size) break;
      std::fstream f(scratch(), std::ios::binary | std::ios::in | std::ios::out);
      f.seekg(static_cast<std::streamoff>(at));
      char c = 0;
      f.read(&c, 1);
      c = static_cast<char>(c ^ (1 << (where % 8)));
      f.seekp(static_cast<std::streamoff>(at));
      f.write(&c, 1);
      break;
    }
    default: break;  // left whole
  }
  const auto read = mv::library::read_protected_stream(scratch(), key, id, sink);
  const bool untouched = (where >> 28) % 3 == 2 || at == stream_size;  // nothing cut, no byte to flip
  if (untouched && (!read || read->digest != written->digest)) __builtin_trap();
  if (!untouched && read) __builtin_trap();  // damage always detected
  readers_agree(key, id);
  return 0;
}
