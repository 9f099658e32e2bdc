#include "format/index_reader.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/ids.h"
#include "format/layer.h"

namespace mv::format {
namespace {

using nlohmann::json;

// The text is read as a stream of JSON events rather than built into a
// document first: a document of a 100,000-file index (18 MB of text) took
// about ten times that in small allocations, and most of an unlock's second.

// A member's value as last given: absent, one that fits the reading rules, or
// one that does not.
enum class Slot : std::uint8_t { absent, good, bad };

// Each member keeps its slot's verdict and its value; a later duplicate
// overwrites both, as a document would have kept only the last.
struct FolderFields {
  Folder folder;
  Slot id = Slot::absent, name = Slot::absent, parent = Slot::absent, created = Slot::absent;

  std::optional<Folder> take() {
    if (id != Slot::good || name != Slot::good || parent == Slot::bad || created == Slot::bad) return std::nullopt;
    return std::move(folder);
  }
};

struct EntryFields {
  Entry entry;
  Slot id = Slot::absent, name = Slot::absent, size = Slot::absent, key = Slot::absent, added = Slot::absent,
       modified = Slot::absent, folder = Slot::absent;

  std::optional<Entry> take() {
    if (id != Slot::good || name != Slot::good || size != Slot::good || key != Slot::good || added != Slot::good ||
        modified == Slot::bad || folder == Slot::bad)
      return std::nullopt;
    // The id names the blob's file; anything else could name a path elsewhere.
    if (!is_well_formed_id(entry.id)) return std::nullopt;
    return std::move(entry);
  }
};

// A list of folders or entries as last given, and whether every item of it
// fits the rules.
template <class T>
struct ListSlot {
  std::vector<T> items;
  Slot state = Slot::absent;
};

// What encloses the next value.
enum class Frame : std::uint8_t { root_object, folder_list, entry_list, folder, entry, skipped };

// The members the reader knows, by where they stand.
enum class Member : std::uint8_t {
  other,
  version,
  folders,
  entries,
  id,
  name,
  parent,
  created,
  size,
  key,
  added,
  modified,
  folder
};

Member root_member(std::string_view key) {
  if (key == "version") return Member::version;
  if (key == "folders") return Member::folders;
  if (key == "entries") return Member::entries;
  return Member::other;
}

Member folder_member(std::string_view key) {
  if (key == "id") return Member::id;
  if (key == "name") return Member::name;
  if (key == "parent") return Member::parent;
  if (key == "created") return Member::created;
  return Member::other;
}

Member entry_member(std::string_view key) {
  if (key == "id") return Member::id;
  if (key == "name") return Member::name;
  if (key == "size") return Member::size;
  if (key == "key") return Member::key;
  if (key == "added") return Member::added;
  if (key == "modified") return Member::modified;
  if (key == "folder") return Member::folder;
  return Member::other;
}

// One JSON value as the reader sees it, before it lands in a member.
struct Value {
  enum class Kind : std::uint8_t { null, unsigned_number, string, other } kind;
  std::uint64_t number = 0;
  std::string* text = nullptr;
};

// The event handler nlohmann::json::sax_parse drives. Every handler answers
// true: a value that breaks a rule marks its member or list bad, and the
// verdict comes once the whole text is read.
class IndexReader {
 public:
  bool null() { return value({Value::Kind::null}); }
  bool boolean(bool) { return value({Value::Kind::other}); }
  bool number_integer(json::number_integer_t) { return value({Value::Kind::other}); }
  bool number_unsigned(json::number_unsigned_t n) { return value({Value::Kind::unsigned_number, n}); }
  bool number_float(json::number_float_t, const json::string_t&) { return value({Value::Kind::other}); }
  bool string(json::string_t& text) { return value({Value::Kind::string, 0, &text}); }
  bool binary(json::binary_t&) { return value({Value::Kind::other}); }

  bool start_object(std::size_t) {
    if (frames_.empty()) {
      root_ = Root::object;
      frames_.push_back(Frame::root_object);
      return true;
    }
    switch (frames_.back()) {
      case Frame::folder_list:
        folder_ = FolderFields{};
        frames_.push_back(Frame::folder);
        return true;
      case Frame::entry_list:
        entry_ = EntryFields{};
        frames_.push_back(Frame::entry);
        return true;
      default:
        // An object where a known member wants something else breaks it, as
        // any value of the wrong kind would; anywhere else it is passed over.
        value({Value::Kind::other});
        frames_.push_back(Frame::skipped);
        return true;
    }
  }

  bool start_array(std::size_t) {
    if (frames_.empty()) {
      root_ = Root::array;
      entries_ = {{}, Slot::good};
      frames_.push_back(Frame::entry_list);
      return true;
    }
    if (frames_.back() == Frame::root_object && member_ == Member::folders) {
      folders_ = {{}, Slot::good};
      frames_.push_back(Frame::folder_list);
      return true;
    }
    if (frames_.back() == Frame::root_object && member_ == Member::entries) {
      entries_ = {{}, Slot::good};
      frames_.push_back(Frame::entry_list);
      return true;
    }
    value({Value::Kind::other});
    frames_.push_back(Frame::skipped);
    return true;
  }

  bool key(json::string_t& name) {
    switch (frames_.back()) {
      case Frame::root_object: member_ = root_member(name); break;
      case Frame::folder: member_ = folder_member(name); break;
      case Frame::entry: member_ = entry_member(name); break;
      default: break;
    }
    return true;
  }

  bool end_object() { return end_container(); }
  bool end_array() { return end_container(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  std::optional<Index> result() {
    Index index;
    if (root_ == Root::array) {
      if (entries_.state != Slot::good) return std::nullopt;
      index.entries = std::move(entries_.items);
      return index;  // the earlier layout, read as the current version
    }
    if (root_ != Root::object || version_ != Slot::good || version_value_ > std::numeric_limits<std::uint32_t>::max() ||
        folders_.state != Slot::good || entries_.state != Slot::good)
      return std::nullopt;
    index.version = static_cast<std::uint32_t>(version_value_);
    index.folders = std::move(folders_.items);
    index.entries = std::move(entries_.items);
    return index;
  }

 private:
  enum class Root : std::uint8_t { none, array, object, other };

  bool value(Value v) {
    if (frames_.empty()) {
      root_ = Root::other;
      return true;
    }
    switch (frames_.back()) {
      case Frame::root_object:
        if (member_ == Member::version) {
          version_ = v.kind == Value::Kind::unsigned_number ? Slot::good : Slot::bad;
          version_value_ = v.number;
        } else if (member_ == Member::folders) {
          folders_ = {{}, Slot::bad};
        } else if (member_ == Member::entries) {
          entries_ = {{}, Slot::bad};
        }
        return true;
      case Frame::folder_list: folders_.state = Slot::bad; return true;
      case Frame::entry_list: entries_.state = Slot::bad; return true;
      case Frame::folder: return folder_value(v);
      case Frame::entry: return entry_value(v);
      case Frame::skipped: return true;
    }
    return true;
  }

  static Slot read_string(const Value& v, std::string& out) {
    if (v.kind != Value::Kind::string) return Slot::bad;
    out = std::move(*v.text);
    return Slot::good;
  }

  static Slot read_secret(const Value& v, SecretString& out) {
    if (v.kind != Value::Kind::string) return Slot::bad;
    out = SecretString(std::move(*v.text));
    return Slot::good;
  }

  static Slot read_number(const Value& v, std::uint64_t& out) {
    if (v.kind != Value::Kind::unsigned_number) return Slot::bad;
    out = v.number;
    return Slot::good;
  }

  // Null means absent.
  static Slot read_optional_string(const Value& v, std::optional<std::string>& out) {
    if (v.kind == Value::Kind::null) {
      out.reset();
      return Slot::good;
    }
    if (v.kind != Value::Kind::string) return Slot::bad;
    out = std::move(*v.text);
    return Slot::good;
  }

  bool folder_value(const Value& v) {
    FolderFields& f = folder_;
    switch (member_) {
      case Member::id: f.id = read_string(v, f.folder.id); break;
      case Member::name: f.name = read_string(v, f.folder.name); break;
      case Member::parent: f.parent = read_optional_string(v, f.folder.parent); break;
      case Member::created: f.created = read_number(v, f.folder.created); break;
      default: break;
    }
    return true;
  }

  bool entry_value(const Value& v) {
    EntryFields& e = entry_;
    switch (member_) {
      case Member::id: e.id = read_string(v, e.entry.id); break;
      case Member::name: e.name = read_secret(v, e.entry.name); break;
      case Member::size: e.size = read_number(v, e.entry.size); break;
      case Member::key: e.key = read_secret(v, e.entry.key); break;
      case Member::added: e.added = read_number(v, e.entry.added); break;
      case Member::modified: e.modified = read_number(v, e.entry.modified); break;
      case Member::folder: e.folder = read_optional_string(v, e.entry.folder); break;
      default: break;
    }
    return true;
  }

  bool end_container() {
    const Frame closed = frames_.back();
    frames_.pop_back();
    if (closed == Frame::folder) {
      auto folder = folder_.take();
      if (!folder)
        folders_.state = Slot::bad;
      else if (folders_.state == Slot::good)
        folders_.items.push_back(std::move(*folder));
    } else if (closed == Frame::entry) {
      auto entry = entry_.take();
      if (!entry)
        entries_.state = Slot::bad;
      else if (entries_.state == Slot::good)
        entries_.items.push_back(std::move(*entry));
    }
    // Inside an object, the member that held the container is read again
    // from the object's next key.
    return true;
  }

  std::vector<Frame> frames_;
  Root root_ = Root::none;
  Member member_ = Member::other;
  Slot version_ = Slot::absent;
  std::uint64_t version_value_ = 0;
  ListSlot<Folder> folders_;
  ListSlot<Entry> entries_;
  FolderFields folder_;
  EntryFields entry_;
};

}  // namespace

std::optional<Index> read_index_text(std::string_view json_text) {
  IndexReader reader;
  if (!json::sax_parse(json_text, &reader, json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false))
    return std::nullopt;
  return reader.result();
}

}  // namespace mv::format
