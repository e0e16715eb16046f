#include "core/EntryAddresses.h"

#include "core/AsciiCase.h"
#include "core/CSpace.h"
#include "core/SiteAddress.h"
#include "core/TextConversion.h"

#include <algorithm>

namespace {

using Field = EntryRefusal::Field;
using Kind = EntryRefusal::Kind;

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return IsCSpace(static_cast<unsigned char>(c)); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool HasControlCharacter(std::string_view text) {
    return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

bool IsUtf8(const std::string& text) {
    return ToUtf8(FromUtf8(text)) == text;
}

// http:// or https:// in any case, then a host, with no blank or control
// character anywhere.
bool IsWebAddress(const std::string& site) {
    std::size_t rest = 0;
    if (StartsWithLowered(site, "http://"))
        rest = 7;
    else if (StartsWithLowered(site, "https://"))
        rest = 8;
    else
        return false;
    const std::size_t hostEnd = site.find_first_of("/?#", rest);
    const bool hasHost = (hostEnd == std::string::npos ? site.size() : hostEnd) > rest;
    return hasHost && !HasControlCharacter(site) && site.find(' ') == std::string::npos;
}

EntryRefusal Refusal(Field field, Kind kind, std::string reason) {
    return {std::move(reason), field, kind};
}

} // namespace

Result<EntryAddresses, EntryRefusal> ReadEntryAddresses(std::string_view siteText,
                                                        std::string_view linkText,
                                                        const std::vector<LinkRecord>& list,
                                                        std::int32_t ownId) {
    // Trimmed before the scheme is looked for: " blog.example" would
    // otherwise become "http:// blog.example".
    EntryAddresses entry{WithDefaultScheme(std::string(Trimmed(siteText))),
                         std::string(Trimmed(linkText))};
    if (entry.site.empty())
        return Refusal(Field::Site, Kind::Missing, "no site");
    // An empty link would match an anchor to "/" on any page.
    if (entry.link.empty())
        return Refusal(Field::Link, Kind::Missing, "no link");
    if (!IsUtf8(entry.site))
        return Refusal(Field::Site, Kind::Bad, "the text is not UTF-8");
    if (!IsUtf8(entry.link))
        return Refusal(Field::Link, Kind::Bad, "the text is not UTF-8");
    if (!IsWebAddress(entry.site))
        return Refusal(Field::Site, Kind::Bad, "the site is not an http or https address");
    if (HasControlCharacter(entry.link))
        return Refusal(Field::Link, Kind::Bad,
                       "the link holds a line break or another control character");
    if (!list.empty()) {
        const std::wstring site = FromUtf8(entry.site);
        const std::wstring link = FromUtf8(entry.link);
        const auto same = std::ranges::find_if(list, [&](const LinkRecord& other) {
            return (ownId == -1 || other.id != ownId) && other.siteUrl == site &&
                   other.linkUrl == link;
        });
        if (same != list.end())
            return Refusal(Field::Site, Kind::Repeated,
                           "the site and link are already in the list as row " +
                               std::to_string(same - list.begin() + 1));
    }
    return entry;
}
