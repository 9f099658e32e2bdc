#pragma once
// The arguments the commands take. A name means one thing in every command
// that takes it: the table builds each command's list from these, and the
// bodies read their arguments through the same ones, by name.
#include "app/command_args.h"
#include "app/layer.h"

namespace mv::app::arg {

inline constexpr ArgSpec key{"key", ArgType::text};
inline constexpr ArgSpec old_key{"old", ArgType::text};
inline constexpr ArgSpec new_key{"new", ArgType::text};
// A recovery code, as the user typed it.
inline constexpr ArgSpec code{"code", ArgType::text};
// A file or folder on disk, as the chooser or a drop named it.
inline constexpr ArgSpec path{"path", ArgType::text, ArgSpec::names_a_file};
// Where on disk a copy is written.
inline constexpr ArgSpec dest{"dest", ArgType::text, ArgSpec::names_a_file};
// A folder a backup is read from.
inline constexpr ArgSpec source{"source", ArgType::text, ArgSpec::names_a_file};
// Whether a backup reads and authenticates the copies it already holds.
inline constexpr ArgSpec verify{"verify", ArgType::flag};
inline constexpr ArgSpec id{"id", ArgType::text};
// A file of the vault's own files folder, named as the health check names it.
inline constexpr ArgSpec file{"file", ArgType::text};
inline constexpr ArgSpec name{"name", ArgType::text};
inline constexpr ArgSpec folder{"folder", ArgType::text_or_null};
inline constexpr ArgSpec parent{"parent", ArgType::text_or_null};
inline constexpr ArgSpec target{"target", ArgType::text_or_null};
inline constexpr ArgSpec files{"files", ArgType::text_list};
inline constexpr ArgSpec folders{"folders", ArgType::text_list};

}  // namespace mv::app::arg
