#include "library/listing.h"

#include <cassert>

#include "base/json_writer.h"
#include "library/layer.h"
#include "platform/scratch_memory.h"

namespace mv::library {
namespace {

// Both forms of a file write through here, so the key cannot slip into either.
template <class File>
void append_file_object(std::string& out, const File& file) {
  json_out::Object(out)
      .string("id", file.id)
      .string("name", file.name.view())
      .number("size", file.size)
      .number("added", file.added)
      .number("modified", file.modified)
      .optional_string("folder", file.folder)
      .close();
}

// Member names and punctuation of one object, and the widest numbers.
constexpr std::size_t kFolderOverhead = 40 + json_out::kNumberBound;
constexpr std::size_t kFileOverhead = 64 + 3 * json_out::kNumberBound;

std::size_t optional_size(const std::optional<std::string>& text) { return text ? json_out::string_size(*text) : 4; }

}  // namespace

FileView file_view(const Entry& entry) {
  return {entry.id, entry.name, entry.size, entry.added, entry.modified, entry.folder};
}

Listing copy_listing(const Index& index) {
  Listing listing;
  listing.folders = index.folders;
  listing.files.reserve(index.entries.size());
  prefer_big_pages(listing.files.data(), listing.files.capacity() * sizeof(FileView));
  for (auto it = index.entries.rbegin(); it != index.entries.rend(); ++it) listing.files.push_back(file_view(*it));
  return listing;
}

std::string write_listing(const Listing& listing) {
  // Sized once: growing a text of many megabytes copies it again and again.
  std::size_t bound = 32;
  for (const Folder& f : listing.folders)
    bound += kFolderOverhead + json_out::string_size(f.id) + json_out::string_size(f.name) + optional_size(f.parent);
  for (const FileView& f : listing.files)
    bound +=
        kFileOverhead + json_out::string_size(f.id) + json_out::string_size(f.name.view()) + optional_size(f.folder);
  std::string out;
  out.reserve(bound);
  // Megabytes for a large vault, written once: in 2 MiB pages, a few faults
  // instead of thousands (a first listing after an unlock paid for them all).
  prefer_big_pages(out.data(), out.capacity());
  json_out::Object(out)
      .array("folders", listing.folders, write_folder)
      .array("files", listing.files, append_file_object<FileView>)
      .close();
  assert(out.size() <= bound);
  return out;
}

void append_folder_object(std::string& out, const Folder& folder) { write_folder(out, folder); }

void append_file_view(std::string& out, const Entry& entry) { append_file_object(out, entry); }

void append_file_view(std::string& out, const FileView& file) { append_file_object(out, file); }

}  // namespace mv::library
