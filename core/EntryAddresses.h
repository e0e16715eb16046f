#pragma once

#include "core/LinkRecord.h"
#include "core/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The rule for an entry's two addresses, wherever an entry comes from: the
// Add and Edit dialog, a CSV import, pasted addresses and the command's
// --site and --link. Whatever one of them takes, the others take too, so a
// list exported from the program always imports again.

// An entry's site and link as the list keeps them, in UTF-8.
struct EntryAddresses {
    std::string site;
    std::string link;
};

// Why the addresses are refused, and which field the user should correct.
struct EntryRefusal {
    enum class Field { Site, Link };
    enum class Kind {
        Missing,  // the field is empty or blank
        Bad,      // the field holds what no entry can
        Repeated, // the list has an entry with the same site and link
    };

    // In words for a message ("the site is not an http or https address"),
    // without the address itself: it may hold a line break.
    std::string reason;
    Field field = Field::Site;
    Kind kind = Kind::Bad;
};

// The site and link typed, read as the list keeps them: blanks around each
// trimmed, and a site without a scheme ("blog.example/post") read as the
// http address it stands for. Refused, in this order:
// - an empty site, then an empty link ("no site", "no link");
// - text that is not UTF-8;
// - a site other than http:// or https:// and a host, or with a blank or
//   control character in it (ftp:, file:, mailto: …);
// - a link with a line break or another control character, which the list
//   file would not give back as it was;
// - the site and link of an entry of list, except the one whose id is
//   ownId (the entry being edited): "… is already in the list as row N",
//   N counted from 1 in list order, as the window's "#" column counts.
// A link's "/*" (any page of its site) is a link like any other.
Result<EntryAddresses, EntryRefusal> ReadEntryAddresses(std::string_view site,
                                                        std::string_view link,
                                                        const std::vector<LinkRecord>& list = {},
                                                        std::int32_t ownId = -1);
