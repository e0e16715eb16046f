#pragma once

#include "core/LinkStatus.h"

#include <cstdint>
#include <string>

// How an entry reads for people. The window's list and the check command
// both show entries through these, so the two always agree.

// The words for a verdict; empty for an unchecked entry or a code this
// version does not know.
std::string StatusText(LinkStatus status);

// The time of a check in local time, "%Y-%m-%d  %H:%M:%S" (two blanks
// between date and time). Empty for 0, which means never checked, and for a
// time the calendar cannot represent.
std::string CheckTimeText(std::int64_t time);
