#pragma once

#include <filesystem>
#include <string_view>

// Replaces the file at path by bytes so that the path always names either
// the old file or the whole new one, whatever happens meanwhile: the bytes go
// to a temporary file in the same folder, are synced to disk and then
// renamed over the path. When two processes replace the same file at once,
// the later rename wins and the file stays whole. Returns false, with the
// old file untouched and no temporary file left, when any step fails.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);
