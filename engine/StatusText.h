#pragma once

#include "LinkStatus.h"

#include <string>

// The words shown for a verdict, in the list view and by the check command.
std::string StatusText(LinkStatus status);
