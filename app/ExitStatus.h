#pragma once

// The exit statuses of veltrane-check.
inline constexpr int kExitOk = 0;
// A check whose verdict is not OK.
inline constexpr int kExitNotOk = 1;
// Wrong options, a list file that is missing or cannot be read or written,
// or an import with a bad row.
inline constexpr int kExitUsage = 2;
