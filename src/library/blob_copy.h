#pragma once
// Copying protected blobs from one files folder to another, each copy checked
// before it takes its name: written under a transient name, read back from the
// place it was written to and authenticated chunk by chunk with its file key,
// forced to the disk, renamed, and the folder synced. A backup and a vault
// restored from one both fill their files folder this way, so that a copy
// that stands under a blob's name is always a sound one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/secure.h"
#include "library/layer.h"
#include "library/watch.h"
#include "platform/held_folder.h"

namespace mv::library {

struct BlobToCopy {
  std::filesystem::path from;  // the blob to copy
  std::string id;              // its entry's id: the name of the copy and its associated data
  Key32 key;                   // its entry's file key
  // Filled in by copy_blobs.
  std::uint64_t bytes = 0;  // the copy's length, once it stands under its name
  bool copied = false;
  bool damaged = false;  // could not be read, or its copy did not authenticate
};

// Copies every blob into `files` as <id>.vq. A blob that cannot be read, or
// whose copy fails to authenticate, leaves nothing behind and is marked
// damaged; the others are marked copied. A failure to write answers
// `write_failure`; a cancel answers "cancelled". Either way the copies made
// so far keep their names and the current one's transient file is removed.
// `watch` hears of the bytes copied, counted from `stretch.start`.
Status copy_blobs(std::vector<BlobToCopy>& blobs, const platform::HeldFolder& files, Watch& watch,
                  ProgressStretch stretch, std::string_view write_failure);

}  // namespace mv::library
