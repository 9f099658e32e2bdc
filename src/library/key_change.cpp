#include "library/key_change.h"

#include <array>
#include <string>

#include "base/base64.h"
#include "base/messages.h"
#include "base/text.h"
#include "format/crypto.h"
#include "format/header.h"
#include "library/layer.h"
#include "platform/file_io.h"
#include "platform/random.h"

namespace mv::library {
namespace {

constexpr std::size_t kSaltSize = 16;

// Compares without stopping at the first difference, so the time taken says
// nothing about where two keys part.
bool same_key(const Key32& a, const Key32& b) noexcept {
  std::uint8_t diff = 0;
  for (std::size_t i = 0; i < Key32::size; ++i) diff |= static_cast<std::uint8_t>(a.data()[i] ^ b.data()[i]);
  return diff == 0;
}

// The header that wraps `master` under `key`, with new salt, nonce and the
// current default parameters (an older vault's parameters are upgraded here).
Result<Header> wrapped_under(const Key32& master, const SecretString& key) {
  std::array<std::uint8_t, kSaltSize> salt{};
  std::array<std::uint8_t, kNonceSize> nonce{};
  if (!random_bytes(salt) || !random_bytes(nonce)) return fail(msg::deriveFail);
  const KdfParams params;
  auto kek = derive_kek(key.view(), salt, params);
  if (!kek) return std::unexpected(kek.error());
  auto wrapped = aead_encrypt(*kek, nonce, as_bytes(kKeyLabel), master.span());
  if (!wrapped) return fail(msg::deriveFail);
  Header header;
  header.kdf = params;
  header.salt = base64_encode(salt);
  header.nonce = base64_encode(nonce);
  header.wrapped_key = base64_encode(wrapped->span());
  return header;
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

  // The header as it stands, kept to put back if the new one lands but cannot
  // be made durable.
  auto before = read_whole_file(vault.vault_dir / kHeaderFileName, kHeaderMaxBytes);
  if (!before) return fail(msg::noVault);
  auto master = read_header_and_unwrap(vault.vault_dir, old_key);
  if (!master) return std::unexpected(master.error());
  // A key that opens some other header than this vault's would leave the
  // vault's files under a key nobody holds.
  if (!same_key(*master, vault.unlocked.master_key)) return fail(msg::wrongKey);

  auto header = wrapped_under(*master, new_key);
  new_key.clear();
  if (!header) return std::unexpected(header.error());

  if (auto written = write_header(vault.vault_dir, *header); !written) {
    // The rename may have happened before the folder sync failed; the answer
    // says the key did not change, so the old header goes back in place.
    (void)write_atomic(vault.vault_dir / kHeaderFileName, before->span());
    return written;
  }
  return {};
}

}  // namespace mv::library
