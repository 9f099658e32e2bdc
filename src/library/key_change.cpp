#include "library/key_change.h"

#include <string>

#include "base/messages.h"
#include "base/text.h"
#include "format/crypto.h"
#include "format/header.h"
#include "library/layer.h"
#include "platform/durable_files.h"

namespace mv::library {
namespace {

// Compares without stopping at the first difference, so the time taken says
// nothing about where two keys part.
bool same_key(const Key32& a, const Key32& b) noexcept {
  std::uint8_t diff = 0;
  for (std::size_t i = 0; i < Key32::size; ++i) diff |= static_cast<std::uint8_t>(a.data()[i] ^ b.data()[i]);
  return diff == 0;
}

// True when "vault.json" on the disk now holds exactly `text`.
bool header_on_disk_is(const std::filesystem::path& vault_dir, std::string_view text) {
  auto on_disk = read_whole_file(vault_dir / kHeaderFileName, kHeaderMaxBytes);
  return on_disk && on_disk->view() == text;
}

}  // namespace

Status change_key(OpenVault& vault, SecretString& old_key, SecretString& new_key) {
  struct WipeOnExit {
    SecretString& a;
    SecretString& b;
    ~WipeOnExit() {
      a.clear();
      b.clear();
    }
  } wipe_keys{old_key, new_key};

  if (count_scalars(new_key.view()) < kMinKeyScalars) return fail(msg::minKey);

  // The header as it stands, read once: the key is checked against these
  // bytes, and they go back if the new header lands but cannot be made durable.
  auto before = read_whole_file(vault.vault_dir / kHeaderFileName, kHeaderMaxBytes);
  if (!before) return fail(msg::noVault, before.error(), "read_whole_file");
  auto master = MV_TRY(unwrap_header_text(before->view(), old_key));
  // A key that opens some other header than this vault's would leave the
  // vault's files under a key nobody holds.
  if (!same_key(master, vault.unlocked.master_key)) return fail(msg::wrongKey);

  auto header = wrap_master_key(master, new_key, msg::deriveFail);
  if (!header) return std::unexpected(header.error());

  if (auto written = write_header(vault.vault_dir, *header); !written) {
    // The rename may have happened before the folder sync failed; the answer
    // says the key did not change, so the old header goes back in place.
    if (write_atomic(vault.vault_dir / kHeaderFileName, before->span())) return written;
    // That failed too. The answer must name the key that opens the vault now,
    // and the header on the disk is what decides it: if the new one stayed,
    // the change is done.
    if (header_on_disk_is(vault.vault_dir, serialize_header(*header))) return {};
    return written;
  }
  return {};
}

}  // namespace mv::library
