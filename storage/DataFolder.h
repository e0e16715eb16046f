#pragma once

#include <filesystem>

// Name of the list file inside the data folder.
inline constexpr char kListFileName[] = "tessarin.xml";

// The folder that holds the list file, ending in a separator: "Veltrane"
// under $XDG_DATA_HOME (by default ~/.local/share), created with any missing
// parents. When it cannot be created the executable's folder is used.
// Determined on the first call and kept for the rest of the process.
std::filesystem::path GetDataFolder();

// The same choice made afresh from the current environment, without the
// process-wide cache.
std::filesystem::path ChooseDataFolder();
