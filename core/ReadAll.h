#pragma once

#include "core/Result.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The bytes of an open file from where it stands to its end, or the reason
// reading failed (strerror's text). Reading stops once more than maxBytes
// are in, so a caller that set a limit tells an oversized file by a result
// longer than the limit.
Result<std::string> ReadAll(std::FILE* file, std::size_t maxBytes = SIZE_MAX);
