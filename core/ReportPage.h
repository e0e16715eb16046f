#pragma once

#include "core/ReportContent.h"

#include <string>
#include <string_view>

// A report as one self-contained HTML page to hand to a client: the totals
// by verdict, with lost links and pages that never showed the link told
// apart from other Not Found and No Follow verdicts; a chart of those groups
// per day (inline SVG), the changes of the period and a table of every entry. It loads
// nothing from anywhere, and every text that came from a list or a page is
// escaped, so a hostile address or page cannot add markup or script to it.
std::string ReportPage(const ReportContent& content);

// text with the characters HTML gives a meaning (& < > " ') written as
// references, safe in element content and in quoted attribute values.
std::string HtmlEscaped(std::string_view text);
