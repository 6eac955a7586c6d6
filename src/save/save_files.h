// Saved games on disk: whole-file reads that tell a directory or an empty
// file from a good one, atomic writes (a temporary file beside the target,
// flushed to the disk, then renamed over it, so the old copy stays whole
// until the new one is), and keeping a bad file aside under another name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace save {

// The whole file, or nothing with the reason in `error`.
std::optional<std::string> Read_File(const std::string& path, std::string& error);

// Writes `bytes` to `path` through "<path>.tmp": written, fsync'd, renamed
// over `path`, and the directory fsync'd. On failure `path` is untouched,
// the temporary file is removed and the reason is in `error`.
bool Write_File_Atomic(const std::string& path, std::string_view bytes, std::string& error);

// Renames a file that could not be read to "<path>.bad" (".bad-2", ... when
// taken) and returns the new name; "" when it could not be moved.
std::string Keep_Bad_File(const std::string& path);

// The file of a mission's saved game in a data directory.
std::string Mission_Save_Path(const std::string& dir, int map_code);

}  // namespace save
