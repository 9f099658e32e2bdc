#include "library/recovery.h"

#include <cerrno>

#include "base/messages.h"
#include "base/text.h"
#include "format/crypto.h"
#include "format/header.h"
#include "format/index.h"
#include "format/recovery_code.h"
#include "format/recovery_file.h"
#include "library/header_copy.h"
#include "library/key_change.h"
#include "library/layer.h"
#include "platform/durable_files.h"
#include "platform/file_syscalls.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

fs::path recovery_path(const fs::path& vault_dir) { return vault_dir / kRecoveryFileName; }

// The recovery file's record, or "no recovery key" when there is none.
Result<RecoveryFile> read_recovery_file(const fs::path& vault_dir) {
  auto text = read_whole_file(recovery_path(vault_dir), kRecoveryMaxBytes);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return fail(msg::noRecovery);
    return fail(msg::io, text.error(), "read_whole_file");
  }
  auto file = parse_recovery_file(text->view());
  if (!file) return fail(msg::corrupt);
  return *file;
}

}  // namespace

Result<SecretString> create_recovery_key(const OpenVault& vault) {
  auto code = new_recovery_code();
  if (!code) return fail(msg::deriveFail);
  auto symbols = normalize_recovery_code(code->view());
  if (!symbols) return fail(msg::deriveFail);
  auto file = MV_TRY(wrap_for_recovery(vault.unlocked.master_key, *symbols, now_secs()));
  const std::string text = serialize_recovery_file(file);
  const fs::path path = recovery_path(vault.vault_dir);

  // The file as it stands: it goes back if the new one lands but cannot be
  // made durable, so that a refused answer leaves the earlier code working.
  auto before = read_whole_file(path, kRecoveryMaxBytes);
  if (!before && before.error() != std::errc::no_such_file_or_directory)
    return fail(msg::io, before.error(), "read_whole_file");

  auto written = write_atomic(path, as_bytes(text));
  if (written) return std::move(*code);
  const bool put_back =
      before ? write_atomic(path, before->span()).has_value() : (remove_file(path) || !path_exists(path));
  if (put_back) return fail(msg::io, written.error(), "write_atomic");
  // That failed too: the file on the disk decides which code opens the vault,
  // and the answer must name it.
  auto on_disk = read_whole_file(path, kRecoveryMaxBytes);
  if (on_disk && on_disk->view() == text) return std::move(*code);
  return fail(msg::io, written.error(), "write_atomic");
}

Status remove_recovery_key(const OpenVault& vault) {
  const fs::path path = recovery_path(vault.vault_dir);
  if (auto removed = remove_file(path); !removed) {
    if (removed.error() == std::errc::no_such_file_or_directory) return fail(msg::noRecovery);
    return fail(msg::io, removed.error(), "remove_file");
  }
  if (auto synced = sync_directory(vault.vault_dir); !synced && !sync_unsupported(synced.error()))
    return fail(msg::io, synced.error(), "sync_directory");
  return {};
}

Result<RecoveryKeyStatus> recovery_key_status(const OpenVault& vault) {
  auto file = read_recovery_file(vault.vault_dir);
  if (file) return RecoveryKeyStatus{true, file->created};
  if (file.error().text() == msg::noRecovery) return RecoveryKeyStatus{};
  // A file that cannot be read is still there: a new code replaces it.
  if (file.error().text() == msg::corrupt) return RecoveryKeyStatus{true, 0};
  return std::unexpected(file.error());
}

Status recover_with_code(VaultState& state, SecretString& code, SecretString& new_key) {
  struct WipeOnExit {
    SecretString& a;
    SecretString& b;
    ~WipeOnExit() {
      a.clear();
      b.clear();
    }
  } wipe_texts{code, new_key};

  // The header as it stands, read once: it goes back if the new one lands
  // but cannot be made durable.
  auto before = read_whole_file(state.vault_dir / kHeaderFileName, kHeaderMaxBytes);
  if (!before) return fail(msg::noVault);
  if (count_scalars(new_key.view()) < kMinKeyScalars) return fail(msg::minKey);

  auto file = MV_TRY(read_recovery_file(state.vault_dir));
  auto symbols = normalize_recovery_code(code.view());
  code.clear();
  if (!symbols) return fail(msg::wrongCode);
  auto master = MV_TRY(unwrap_recovery(file, *symbols));
  symbols->clear();

  // A recovery file that belongs to some other vault opens some other master
  // key: writing a header for it would leave this vault's files under a key
  // nobody holds. This vault's index opens only with its own.
  auto index = load_index(state.vault_dir, master);
  if (!index) return fail(msg::wrongCode);

  MV_TRY(replace_header(state.vault_dir, master, new_key, *before));
  state.unlocked.emplace();
  state.unlocked->index = std::move(*index);
  state.unlocked->master_key = master;
  return {};
}

Status save_recovery_code(const OpenVault& vault, SecretString& code, const fs::path& dest) {
  auto symbols = normalize_recovery_code(code.view());
  code.clear();
  if (!symbols) return fail(msg::wrongCode);
  std::string text;
  // Reserved up front so the buffer never moves and leaves a copy behind.
  text.reserve(kRecoverySymbols + kRecoveryGroups + 1);
  for (std::size_t at = 0; at < kRecoverySymbols; ++at) {
    if (at > 0 && at % kRecoveryGroupSize == 0) text.push_back('-');
    text.push_back(symbols->view()[at]);
  }
  text.push_back('\n');
  const SecretString shown(std::move(text));
  return write_copy_outside(vault, dest, as_bytes(shown.view()));
}

}  // namespace mv::library
