#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text from outside the program (a page, a list, a CSV file, the history)
// made fit for the place it is shown. Each function makes the text valid
// UTF-8 first (ValidUtf8), so its result is too.

// The text with every control character written out as an escape: C0 and
// DEL as "\x1b", the C1 range (U+0080 to U+009F) as "\u009b". A terminal
// obeys a control sequence (repaints the verdict line, rings the bell),
// and some take U+009B for the start of one. kept names the controls that
// the output's format carries itself and that stay as they are, as CSV's
// quoting keeps a line break inside its cell.
std::string EscapedControls(std::string_view text, std::string_view kept = {});

// At most maxChars characters of the text: a longer one is cut and ends in
// an ellipsis ("…"), which counts among them. A cut never splits a
// character.
std::string ShortenedText(std::string_view text, std::size_t maxChars);

// The text as the body of a desktop notification, which the freedesktop
// notification service reads as a small markup: controls escaped as
// above, and '&', '<' and '>' written as entities, so that an address
// shows as it is and cannot make text bold or hide behind a tag.
std::string NotificationBody(std::string_view text);
