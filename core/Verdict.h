#pragma once

#include "core/AnchorInfo.h"
#include "core/LinkStatus.h"
#include "core/WrittenAddress.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a person means by a link address. "mysite.example" is the site's
// home page, "mysite.example/blog/post" one page of it, "mysite.example/*"
// any page of it; with http:// or https:// written, the page must write a
// scheme too (either one). The host also counts with "www." before it, and
// a host written with "www." also counts without it.
struct LinkTarget {
    WrittenAddress address;
    bool schemeRequired = false; // written with http:// or https://
    bool anyPage = false;        // written with "/*" after the host
};
LinkTarget ReadLinkTarget(std::string_view link);

// Whether a link address names any page of its site ("mysite.example/*"),
// and the same address for any page of its site or for the page alone.
bool IsAnyPageLink(std::string_view link);
std::string AnyPageLink(std::string_view link, bool anyPage);

// How one href stands to a link target.
struct HrefMatch {
    bool counts = false; // the anchor links to the target
    // It counts through the host without the "www." the link address has.
    bool withoutWww = false;
    // Why it does not count although it names the target's host; empty when
    // it counts or names another host (or no address at all).
    std::string nearMiss;
};
HrefMatch MatchHref(std::string_view href, const LinkTarget& target);

// The words of a rel value that tell search engines to pass no credit
// through the link ("nofollow", "sponsored", "ugc"), in lower case, in that
// order; rel is a set of words in any letter case.
std::vector<std::string> NoFollowWords(std::string_view rel);

// The matching rule: which verdict a page's anchors give for a link address.
// The first anchor that counts and passes credit decides: OK. Without one,
// the last anchor that counts decides: No Follow. Else Not Found.
LinkStatus JudgeAnchors(const std::vector<AnchorInfo>& anchors, std::string_view link);

// The verdict together with the position of the anchor that decided it, for
// an OK or No Follow verdict; no position for Not Found.
struct AnchorVerdict {
    LinkStatus status = LinkStatus::NotFound;
    std::optional<std::size_t> deciding;
    bool withoutWww = false; // the deciding anchor counted without "www."
};
AnchorVerdict JudgeAnchorsAt(const std::vector<AnchorInfo>& anchors, std::string_view link);

// Whether a check lost the link: the page showed it (OK) and now shows it no
// longer (Not Found or No Follow). A page that cannot be had (an HTTP or
// server error, a block) says nothing about the link, so it is no loss.
bool IsLinkLoss(LinkStatus previous, LinkStatus now);

// Whether a verdict says if the page links (OK, Not Found, No Follow); an
// error or a block does not.
bool SaysWhetherItLinks(LinkStatus status);
