/*
 * Writes folders and files as JSON objects, member by member, through the json_out helpers. The
 * commas are placed by hand, so a new member needs its own. Each call appends one whole object to
 * out and leaves separators between objects to the caller.
 */
#include "vault/listing.h"

#include "vault/json_writer.h"

namespace mv {

void append_folder_object(std::string& out, const Folder& folder) {
  out += '{';
  json_out::key(out, "id");
  json_out::string(out, folder.id);
  out += ',';
  json_out::key(out, "name");
  json_out::string(out, folder.name);
  out += ',';
  json_out::key(out, "parent");
  // Without a parent the member is still written, as null.
  json_out::optional_string(out, folder.parent);
  out += ',';
  json_out::key(out, "created");
  json_out::number(out, folder.created);
  out += '}';
}

void append_file_view(std::string& out, const Entry& entry) {
  out += '{';
  json_out::key(out, "id");
  json_out::string(out, entry.id);
  out += ',';
  json_out::key(out, "name");
  json_out::string(out, entry.name.view());
  out += ',';
  json_out::key(out, "size");
  json_out::number(out, entry.size);
  out += ',';
  json_out::key(out, "added");
  json_out::number(out, entry.added);
  out += ',';
  json_out::key(out, "modified");
  json_out::number(out, entry.modified);
  out += ',';
  json_out::key(out, "folder");
  json_out::optional_string(out, entry.folder);
  out += '}';
}

}  // namespace mv
