#pragma once
// The JSON forms the page receives for folders and files. A file's form is its
// index entry without the key, which never leaves the backend.
#include <string>

#include "vault/index.h"

namespace mv {

// {"id":…,"name":…,"parent":…,"created":…}
void append_folder_object(std::string& out, const Folder& folder);

// {"id":…,"name":…,"size":…,"added":…,"modified":…,"folder":…}
void append_file_view(std::string& out, const Entry& entry);

}  // namespace mv
