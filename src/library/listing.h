#pragma once
// The JSON forms the page receives for folders and files. A file's form is its
// index entry without the key, which never leaves the backend.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/index.h"
#include "library/layer.h"

namespace mv::library {

// What the page may see of an entry: everything but the key.
struct FileView {
  std::string id;
  SecretString name;
  std::uint64_t size = 0;
  std::uint64_t added = 0;
  std::uint64_t modified = 0;
  std::optional<std::string> folder;
};

FileView file_view(const Entry& entry);

// A picture of the whole library, taken while the lock is held so that it is
// consistent, and written to text after the lock is released.
struct Listing {
  std::vector<Folder> folders;  // index order
  std::vector<FileView> files;  // reverse index order: newest hidden first
};

Listing copy_listing(const Index& index);

// {"folders":[…],"files":[…]}
std::string write_listing(const Listing& listing);

// {"id":…,"name":…,"parent":…,"created":…}
void append_folder_object(std::string& out, const Folder& folder);

// {"id":…,"name":…,"size":…,"added":…,"modified":…,"folder":…}
void append_file_view(std::string& out, const Entry& entry);
void append_file_view(std::string& out, const FileView& file);

}  // namespace mv::library
