#pragma once

#include "core/ListEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A large list file is read and written without a document node for each of
// its entries (five elements and four texts an entry): the entries are
// scanned and printed here, in the very form the XML writer gives them, and
// only what surrounds them goes through the XML reader.

// A list whose root holds nothing but entries in the form this program
// writes them, split into the entries and the file without them.
struct PlainList {
    // The file with the root's content left out: whatever comes before the
    // root, its start tag, "</Tessarins>" unless the root was an empty
    // element, and whatever follows the root.
    std::string frame;
    std::vector<ListEntry> entries;
};

// The text of a list file, with LF line ends, split as above; nothing when
// anything in it is not in the plain form (other nodes in the root, other
// elements in an entry, a character reference, text the XML reader would
// read otherwise than as it stands), so that the caller reads the file
// with the XML reader instead. The frame still has to be read by it
// without an error.
std::optional<PlainList> ReadPlainList(std::string_view text);

// The entries as the XML writer prints them inside the root, with CR LF
// line ends: each a line break and its indented element, so that the
// root's start tag comes before and a line break and "</Tessarins>" after.
void AppendEntriesXml(std::string& out, const std::vector<ListEntry>& entries);

// An entry's Interval text: leading white space, an optional sign, then
// digits up to the first other character; no digits read as 0. The number
// is taken modulo 2^32, so every value written with "%u" reads back as the
// same 32-bit value.
std::int32_t ReadListInterval(const std::string& text);

// Appends text as the XML writer prints an element's text, with CR LF.
void AppendXmlText(std::string& out, std::string_view text);
