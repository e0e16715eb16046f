#pragma once

#include "core/CheckEvidence.h"

#include <string>
#include <string_view>

// Whether search engines may index the page a check judged, from what the
// check saw. A link on a page they do not index is worth little to its
// owner, whatever the verdict. A robots.txt that could not be read counts
// for the page: nothing is known against it.
bool IsIndexable(const CheckEvidence& evidence);

// Why the page is not indexable, in words ("the page says noindex; its
// canonical address is https://a.example/; robots.txt disallows it"), or
// empty when it is.
std::string NotIndexableReasons(const CheckEvidence& evidence);

// The keyword machine-readable output gives robots.txt's answer:
// "allowed", "disallowed" or "unknown".
std::string_view RobotsTxtKeyword(RobotsTxtAnswer answer);
