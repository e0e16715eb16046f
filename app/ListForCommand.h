#pragma once

#include "storage/LinkListFile.h"

#include <iosfwd>
#include <string>
#include <vector>

enum class MissingList { IsAnError, IsEmpty };

// Loads the user's list file, or the one at listPath when that is not empty,
// and reads its entries. When the file is missing, or cannot be read, or
// holds no list, prints why on err (naming the path) and returns false; a
// missing file is an empty list instead when missing says so, and the next
// Save creates it.
bool LoadListForCommand(LinkListFile& file, const std::string& listPath, MissingList missing,
                        std::vector<LinkRecord>& entries, std::ostream& err);
// The same with the entries in their fields alone, for a command that only
// passes them through.
bool LoadListForCommand(LinkListFile& file, const std::string& listPath, MissingList missing,
                        std::vector<ListEntry>& entries, std::ostream& err);
