#pragma once

#include <QString>

// text, taken as plain text, in the form to hand to QToolTip. Qt shows a
// tooltip that merely looks like rich text (a tag on its first line) as
// HTML: an address or rel from a page would then format the tooltip, load
// a local image, or nest tables deep enough to crash Qt's text layout. So
// every tooltip goes out as rich text of the program's own making, one
// paragraph that keeps the line breaks, with the text escaped inside it.
QString PlainToolTip(const QString& text);
