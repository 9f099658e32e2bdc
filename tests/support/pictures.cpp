/*
 * Makes test pictures with shell snippets and turns JPEGs into plain RGB that a test can sample.
 * The embedded Python script adds an orientation tag to a finished file without encoding it again:
 * near the start of a JPEG, after the IHDR of a PNG, or as the last chunk of a WebP, which it
 * first gives an extended header. It is placed in the test's folder on first use, where a snippet
 * calls it by its bare name.
 */
#include "support/pictures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "media/decode.h"
#include "support/test_layers.h"

namespace mv::test {
namespace {

// Puts an EXIF orientation into a JPEG (APP1 after SOI), a PNG (eXIf after IHDR)
// or a WebP (EXIF chunk in an extended container).
//   python3 tag_exif.py FORMAT IN OUT ORIENTATION [II|MM]
constexpr const char* kTagExif = R"PY(
import struct, sys, zlib

def tiff_block(orientation, order):
    e = '<' if order == 'II' else '>'
    head = order.encode() + struct.pack(e + 'HI', 42, 8)
    ifd = struct.pack(e + 'H', 1) + struct.pack(e + 'HHI', 0x0112, 3, 1)
    ifd += struct.pack(e + 'H', orientation) + b'\0\0' + struct.pack(e + 'I', 0)
    return head + ifd

def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

def riff_chunk(kind, data):
    pad = b'\0' if len(data) % 2 else b''
    return kind + struct.pack('<I', len(data)) + data + pad

fmt, src, dst, orientation = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
order = sys.argv[5] if len(sys.argv) > 5 else 'MM'
data = open(src, 'rb').read()
block = tiff_block(orientation, order)
if fmt == 'jpeg':
    app1 = b'Exif\0\0' + block
    at = 2
    if data[2:4] == b'\xff\xe0':  # keep JFIF's APP0 first
        at = 4 + struct.unpack('>H', data[4:6])[0]
    out = data[:at] + b'\xff\xe1' + struct.pack('>H', len(app1) + 2) + app1 + data[at:]
elif fmt == 'png':
    ihdr_end = 8 + 8 + 13 + 4
    out = data[:ihdr_end] + png_chunk(b'eXIf', block) + data[ihdr_end:]
elif fmt == 'webp':
    body, chunks, at = data[12:], [], 0
    while at + 8 <= len(body):
        kind, size = body[at:at+4], struct.unpack('<I', body[at+4:at+8])[0]
        chunks.append((kind, body[at+8:at+8+size]))
        at += 8 + size + (size & 1)
    kinds = [k for k, _ in chunks]
    if b'VP8X' in kinds:
        raise SystemExit('already extended')
    kind, bits = chunks[0]
    if kind == b'VP8L':
        v = struct.unpack('<I', bits[1:5])[0]
        w, h = (v & 0x3fff) + 1, ((v >> 14) & 0x3fff) + 1
    else:
        w, h = struct.unpack('<HH', bits[6:10])
        w, h = w & 0x3fff, h & 0x3fff
    vp8x = bytes([0x08, 0, 0, 0]) + (w - 1).to_bytes(3, 'little') + (h - 1).to_bytes(3, 'little')
    body = riff_chunk(b'VP8X', vp8x) + b''.join(riff_chunk(k, d) for k, d in chunks) + riff_chunk(b'EXIF', block)
    out = b'RIFF' + struct.pack('<I', len(body) + 4) + b'WEBP' + body
else:
    raise SystemExit('unknown format')
open(dst, 'wb').write(out)
)PY";

}  // namespace

ByteVector make_picture(const std::filesystem::path& dir, const std::string& script, const std::string& output) {
  const auto tool = dir / "tag_exif.py";
  if (!std::filesystem::exists(tool)) {
    // The temporary stream is closed at the end of this statement, so the whole script is on disk
    // before the shell starts.
    std::ofstream(tool) << kTagExif;
  }
  // Without this, a picture left by an earlier call could be returned when the snippet succeeds
  // without writing one.
  std::filesystem::remove(dir / output);
  // The parentheses make the redirection and the && apply to the whole snippet. Its status is that
  // of its last command, so steps that must all succeed need && between them. `dir` stands in
  // single quotes and must not contain one.
  const std::string command = "cd '" + dir.string() + "' && (" + script + ") >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return read_bytes(dir / output);
}

std::optional<RgbImage> decode_jpeg_rgb(std::span<const std::uint8_t> jpeg) {
  media::Decoded decoded;
  if (!media::decode_jpeg(jpeg, std::nullopt, decoded)) return std::nullopt;
  const media::Picture& p = decoded.picture;
  RgbImage out;
  out.width = p.width;
  out.height = p.height;
  // Widened before multiplying: 40000 x 40000 x 3 is 4,800,000,000, more than 32 bits hold.
  out.rgb.resize(std::size_t{p.width} * p.height * 3);
  // Copies three values per pixel whatever the source has. For pixel 2 the output bytes are 6, 7
  // and 8; they come from byte 2 three times over with one channel, and from bytes 6, 7 and 8 with
  // three. Rows are read as following each other without padding.
  for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i)
    for (std::size_t c = 0; c < 3; ++c)
      out.rgb[i * 3 + c] = p.pixels.data()[i * p.channels + (p.channels == 1 ? 0 : c)];
  return out;
}

// The largest difference, not the sum, so a limit on it holds for each channel: (10, 200, 30) and
// (12, 190, 30) are 10 apart.
int distance(Rgb a, Rgb b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

}  // namespace mv::test
