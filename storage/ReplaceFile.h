#pragma once

#include "core/Result.h"

#include <filesystem>
#include <string_view>

// Replaces the file at path by bytes so that the path always names either
// the old file or the whole new one, whatever happens meanwhile: the bytes go
// to a temporary file in the same folder, are synced to disk and then
// renamed over the path. When two processes replace the same file at once,
// the later rename wins and the file stays whole. When a step fails, the
// old file is untouched, no temporary file is left and the reason is the
// system's ("No space left on device").
Result<> ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);

// The file a path finally names when it is a symbolic link (or a chain of
// them), so that a save replaces the user's file and keeps the link; the
// path itself otherwise.
std::filesystem::path ResolveLinks(const std::filesystem::path& path);

// Fails for an existing file the user could not write: one whose write
// permission is off for everybody (which even the superuser's save
// honours), or one this process may not write.
Result<> MayReplace(const std::filesystem::path& path);

// Fails for a path that names something other than a regular file: a
// device, a FIFO, a folder or a symbolic link. An output file the program
// writes (a report, an export) replaces a file of its own there, and a
// rename over a device node or a link would replace the node or the link
// itself; refused, they stay as they are. A path that names nothing yet is
// fine.
Result<> MayWriteOutput(const std::filesystem::path& path);

// MayWriteOutput, then ReplaceFileContents.
Result<> ReplaceOutputFile(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files that replacements of path in processes that
// have since died left behind (a save killed part-way).
void RemoveLeftoverTemporaries(const std::filesystem::path& path);
