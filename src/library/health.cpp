#include "library/health.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "base/json_writer.h"
#include "base/messages.h"
#include "base/name_bytes.h"
#include "library/blob_stream.h"
#include "library/blob_verify.h"
#include "library/hide.h"
#include "library/layer.h"
#include "library/stream_io.h"
#include "library/thumbnail.h"
#include "platform/file_syscalls.h"

namespace mv::library {
namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view text, std::string_view tail) { return text.ends_with(tail); }

// What a name in the files folder is, by its ending; `id` is the name without it.
enum class FileRole { blob, thumbnail, partial, other };
FileRole role_of(std::string_view name, std::string_view& id) {
  for (const auto& [tail, role] :
       {std::pair{kBlobExtension, FileRole::blob}, std::pair{kThumbnailSuffix, FileRole::thumbnail},
        std::pair{kPartialExtension, FileRole::partial}, std::pair{kThumbnailPartSuffix, FileRole::partial}}) {
    if (name.size() > tail.size() && ends_with(name, tail)) {
      id = name.substr(0, name.size() - tail.size());
      return role;
    }
  }
  return FileRole::other;
}

// The names in the files folder, as bytes, sorted; a folder that cannot be listed lists nothing.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// True when the name is one a stray file of ours can have: a plain name, in
// the files folder itself, that no entry owns.
bool is_stray(const OpenVault& vault, std::string_view file) {
  if (file.empty() || file == "." || file == ".." || file.find('/') != std::string_view::npos ||
      file.find('\0') != std::string_view::npos)
    return false;
  std::string_view id;
  const FileRole role = role_of(file, id);
  if (role == FileRole::partial) return true;
  if (role == FileRole::blob || role == FileRole::thumbnail) return find_entry(vault.unlocked.index, id) == nullptr;
  return false;
}

Problem entry_problem(ProblemKind kind, const Entry& entry, std::string file) {
  return Problem{kind, entry.id, entry.name, std::move(file), std::nullopt};
}

// A file no entry owns, under a name the answer can carry as text.
Problem stray_problem(ProblemKind kind, const std::string& name) {
  std::string file = name_as_text(name);
  std::optional<std::string> display;
  if (file != name) display = name_for_display(name);
  return Problem{kind, std::nullopt, std::nullopt, std::move(file), std::move(display)};
}

// The name in the files folder that a reported `file` stands for. A name
// that is there under exactly that text wins over an escaped form.
std::optional<std::string> stray_name_of(const HeldFolder& files, std::string_view file) {
  const bool plain = file.find('/') == std::string_view::npos && file.find('\0') == std::string_view::npos;
  if (plain && facts_of_name(files.path() / std::string(file))) return std::string(file);
  return name_from_text(file);
}

bool thumbnail_opens(const HeldFolder& files, const Entry& entry, const Key32& key) {
  SecretBytes jpeg;
  return static_cast<bool>(read_protected_stream_whole(thumbnail_path(files, entry.id), key,
                                                       thumbnail_associated_data(entry.id), jpeg,
                                                       [](std::span<const std::uint8_t>) {}));
}

Status removed_durably(const fs::path& file) {
  MV_TRY(or_fail(remove_file(file), msg::io, "remove_file"));
  if (auto synced = sync_directory(file.parent_path()); !synced && !sync_unsupported(synced.error()))
    return fail(msg::io, synced.error(), "sync_directory");
  return {};
}

}  // namespace

std::string_view problem_kind_name(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::damaged: return "damaged";
    case ProblemKind::missing: return "missing";
    case ProblemKind::size: return "size";
    case ProblemKind::thumb: return "thumb";
    case ProblemKind::orphan: return "orphan";
    case ProblemKind::partial: return "partial";
    case ProblemKind::files_missing: return "files_missing";
  }
  return "damaged";
}

Result<HealthReport> check_vault(OpenVault& vault, Watch watch) {
  HealthReport report;
  const auto& entries = vault.unlocked.index.entries;
  report.checked = entries.size();
  auto held = hold_files_folder(vault.vault_dir);
  if (!held && held.error() == msg::filesMissing) {
    // Not one problem per entry: each would offer to forget an entry whose
    // blob comes back with the folder.
    report.problems.push_back(
        {ProblemKind::files_missing, std::nullopt, std::nullopt, std::string(kFilesDirName), std::nullopt});
    return report;
  }
  const auto files = MV_TRY(std::move(held));

  // Each entry's blob: missing, not a stream of its key, or to be read whole.
  std::vector<StreamToVerify> streams;
  std::vector<const Entry*> owners;
  std::map<std::string, const Entry*, std::less<>> by_id;
  for (const Entry& entry : entries) {
    by_id.emplace(entry.id, &entry);
    const fs::path blob = blob_path(files, entry.id);
    const std::string file = blob.filename().string();
    const auto facts = facts_of_name(blob);
    if (!facts && facts.error() == std::errc::no_such_file_or_directory) {
      report.problems.push_back(entry_problem(ProblemKind::missing, entry, file));
      continue;
    }
    auto key = decode_file_key(entry.key);
    if (!key) {
      report.problems.push_back(entry_problem(ProblemKind::damaged, entry, file));
      continue;
    }
    streams.push_back({blob, *key, entry.id});
    owners.push_back(&entry);
  }
  if (!verify_streams(streams, watch)) return fail(msg::cancelled);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    report.bytes += streams[i].stored_bytes;
    const std::string file = streams[i].path.filename().string();
    if (streams[i].damaged)
      report.problems.push_back(entry_problem(ProblemKind::damaged, *owners[i], file));
    else if (streams[i].plain_size != owners[i]->size)
      report.problems.push_back(entry_problem(ProblemKind::size, *owners[i], file));
  }

  // Everything else in the files folder: thumbnails of entries, and what no entry owns.
  for (const std::string& name : names_in(files.path())) {
    if (watch.cancelled()) return fail(msg::cancelled);
    std::string_view id;
    const FileRole role = role_of(name, id);
    const auto owner = by_id.find(id);
    if (role == FileRole::partial) {
      report.problems.push_back(stray_problem(ProblemKind::partial, name));
    } else if ((role == FileRole::blob || role == FileRole::thumbnail) && owner == by_id.end()) {
      report.problems.push_back(stray_problem(ProblemKind::orphan, name));
    } else if (role == FileRole::thumbnail) {
      auto key = decode_file_key(owner->second->key);
      if (!key || !thumbnail_opens(files, *owner->second, *key))
        report.problems.push_back(entry_problem(ProblemKind::thumb, *owner->second, name));
    }
  }
  std::stable_sort(report.problems.begin(), report.problems.end(), [](const Problem& a, const Problem& b) {
    return std::pair(a.kind, std::string_view(a.file)) < std::pair(b.kind, std::string_view(b.file));
  });
  return report;
}

namespace {

// Members without a value are left out rather than written as null.
void write_problem(std::string& out, const Problem& problem) {
  json_out::Object object(out);
  object.string("kind", problem_kind_name(problem.kind));
  if (problem.id) object.string("id", *problem.id);
  if (problem.name) object.string("name", problem.name->view());
  object.string("file", problem.file);
  if (problem.display) object.string("display", *problem.display);
  object.close();
}

}  // namespace

std::string health_report_json(const HealthReport& report) {
  std::string out;
  json_out::Object(out)
      .number("checked", report.checked)
      .number("bytes", report.bytes)
      .array("problems", report.problems, write_problem)
      .close();
  return out;
}

Status remove_stray_file(OpenVault& vault, std::string_view file) {
  const auto files = MV_TRY(hold_files_folder(vault.vault_dir));
  const auto name = stray_name_of(files, file);
  if (!name || !is_stray(vault, *name)) return fail(msg::notFound);
  const fs::path path = files.path() / *name;
  // Unlinking a link or a FIFO removes the name alone; a folder is never a stray.
  const auto facts = facts_of_name(path);
  if (!facts || facts->kind == FileKind::directory) return fail(msg::notFound);
  return removed_durably(path);
}

Status remove_thumbnail(OpenVault& vault, std::string_view id) {
  const Entry* entry = find_entry(vault.unlocked.index, id);
  if (entry == nullptr) return fail(msg::notFound);
  const auto files = MV_TRY(hold_files_folder(vault.vault_dir));
  vault.unlocked.thumbnails.erase(entry->id);
  const fs::path path = thumbnail_path(files, entry->id);
  if (!facts_of_name(path)) return {};
  return removed_durably(path);
}

Status forget_entry(OpenVault& vault, std::string_view id) {
  auto& entries = vault.unlocked.index.entries;
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
  if (it == entries.end()) return fail(msg::notFound);
  const std::string file_id = it->id;
  const auto files = MV_TRY(hold_files_folder(vault.vault_dir));
  const auto facts = facts_of_name(blob_path(files, file_id));
  if (facts || facts.error() != std::errc::no_such_file_or_directory) return fail(msg::blobPresent);

  const auto position = it - entries.begin();
  Entry removed = std::move(*it);
  entries.erase(it);
  if (auto saved = save_index(vault); !saved) {
    entries.insert(entries.begin() + position, std::move(removed));
    // The failed save may have replaced the index before its folder sync
    // failed; saving again keeps the disk as memory is.
    (void)save_index(vault);
    return saved;
  }
  vault.unlocked.thumbnails.erase(file_id);
  (void)remove_file(thumbnail_path(files, file_id));
  return {};
}

}  // namespace mv::library
