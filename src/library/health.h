#pragma once
// Looking over a vault without changing it: every blob read once with every
// chunk authenticated, thumbnails opened, and the files folder compared with
// the index. The repairs the user may choose afterwards live here too; each
// changes one thing and only when the problem it mends is still there.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secure.h"
#include "library/layer.h"
#include "library/vault_state.h"
#include "library/watch.h"

namespace mv::library {

// In the order a report lists them.
enum class ProblemKind {
  damaged,        // a chunk fails under the entry's key and id, or the blob ends early or goes on
  missing,        // an entry whose blob does not exist
  size,           // a sound blob whose length does not match its entry's size
  thumb,          // a thumbnail file of an entry that does not open
  orphan,         // a blob or thumbnail file no entry owns
  partial,        // a partial file left by an interrupted write
  files_missing,  // the files folder itself is not there: the only problem then reported
};

std::string_view problem_kind_name(ProblemKind kind);

struct Problem {
  ProblemKind kind;
  std::optional<std::string> id;     // the entry's, for the problems of an entry
  std::optional<SecretString> name;  // likewise
  // The file's name in the files folder, as name_as_text() tells it (a name
  // that is not valid UTF-8 in its escaped form, which remove_stray_file takes).
  std::string file;
  std::optional<std::string> display;  // for such a name: how to show it
};

struct HealthReport {
  std::uint64_t checked = 0;  // entries looked at
  std::uint64_t bytes = 0;    // bytes of blobs read
  std::vector<Problem> problems;
};

// Changes nothing, on disk or in memory. "cancelled" when `watch` is cancelled
// before the end.
Result<HealthReport> check_vault(OpenVault& vault, Watch watch = {});

// {"checked":n,"bytes":n,"problems":[{"kind":…,"id":…,"name":…,"file":…,"display":…},…]}
std::string health_report_json(const HealthReport& report);

// Removes a file of the files folder that no entry owns: an orphan blob or
// thumbnail, or a partial file, named as the report names it. A link there is
// removed itself, never what it leads to. Any other name is "not found".
Status remove_stray_file(OpenVault& vault, std::string_view file);

// Removes an entry's thumbnail file and forgets the one in memory; the next
// request for it makes it again.
Status remove_thumbnail(OpenVault& vault, std::string_view id);

// Removes from the index an entry whose blob does not exist. An entry whose
// blob is there, damaged or not, is never forgotten this way, nor any entry
// while the files folder itself is missing (its blobs may all come back).
Status forget_entry(OpenVault& vault, std::string_view id);

}  // namespace mv::library
