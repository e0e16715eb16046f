#include "core/Verdict.h"

#include <gtest/gtest.h>

namespace {

struct VerdictCase {
    const char* name;
    std::vector<AnchorInfo> anchors;
    const char* link;
    LinkStatus expected;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class VerdictTable : public testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTable, GivesTheVerdictOfTheMatchingRule) {
    const VerdictCase& c = GetParam();
    EXPECT_EQ(JudgeAnchors(c.anchors, c.link), c.expected);
}

const AnchorInfo followed(const char* href) {
    return {href, ""};
}
const AnchorInfo nofollow(const char* href) {
    return {href, "nofollow"};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictTable,
    testing::Values(
        VerdictCase{"no_anchors", {}, "example.org", LinkStatus::NotFound},
        VerdictCase{"http_scheme", {followed("http://example.org")}, "example.org", LinkStatus::Ok},
        VerdictCase{
            "http_scheme_slash", {followed("http://example.org/")}, "example.org", LinkStatus::Ok},
        VerdictCase{
            "http_www", {followed("http://www.example.org")}, "example.org", LinkStatus::Ok},
        VerdictCase{"www_slash", {followed("www.example.org/")}, "example.org", LinkStatus::Ok},
        VerdictCase{"bare_address", {followed("example.org")}, "example.org", LinkStatus::Ok},
        VerdictCase{
            "other_scheme", {followed("ftp://example.org/")}, "example.org", LinkStatus::NotFound},
        VerdictCase{"www_in_capitals",
                    {followed("http://WWW.example.org/")},
                    "example.org",
                    LinkStatus::Ok},
        VerdictCase{"two_slashes_after_the_address",
                    {followed("http://example.org//")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"query_without_a_slash",
                    {followed("http://example.org?ref=1")},
                    "example.org",
                    LinkStatus::Ok},
        VerdictCase{"path_then_query",
                    {followed("http://example.org/about?ref=1")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"port_after_the_address",
                    {followed("http://example.org:8080/")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"other_host_label",
                    {followed("http://blog.example.org/")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"suffix_path",
                    {followed("http://example.org/about")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"longer_host",
                    {followed("http://example.org.other.net/")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"address_in_query",
                    {followed("http://other.net/?u=example.org")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"host_in_other_letter_case",
                    {followed("http://Example.org/")},
                    "example.org",
                    LinkStatus::Ok},
        VerdictCase{"path_in_other_letter_case",
                    {followed("http://example.org/Shop")},
                    "example.org/shop",
                    LinkStatus::NotFound},
        VerdictCase{"only_nofollow",
                    {nofollow("http://example.org/"), nofollow("www.example.org")},
                    "example.org",
                    LinkStatus::NoFollow},
        VerdictCase{"nofollow_then_followed",
                    {nofollow("http://example.org/"), followed("http://www.example.org")},
                    "example.org",
                    LinkStatus::Ok},
        VerdictCase{"followed_then_nofollow",
                    {followed("http://example.org"), nofollow("http://example.org")},
                    "example.org",
                    LinkStatus::Ok},
        // Another page of the site after a nofollow anchor leaves the
        // nofollow link as it is.
        VerdictCase{"nofollow_then_suffix_path",
                    {nofollow("http://example.org"), followed("http://example.org/contact")},
                    "example.org",
                    LinkStatus::NoFollow},
        VerdictCase{"suffix_path_then_nofollow",
                    {followed("http://example.org/contact"), nofollow("http://example.org")},
                    "example.org",
                    LinkStatus::NoFollow},
        VerdictCase{"unaccepted_prefix_keeps_verdict",
                    {nofollow("http://example.org"), followed("ftp://example.org")},
                    "example.org",
                    LinkStatus::NoFollow},
        VerdictCase{"nofollow_in_capitals",
                    {{"http://example.org/", "NoFollow"}},
                    "example.org",
                    LinkStatus::NoFollow},
        VerdictCase{"nofollow_among_other_rel_words",
                    {{"http://example.org/", "external nofollow"}},
                    "example.org",
                    LinkStatus::NoFollow},
        VerdictCase{"link_with_scheme_equal_href",
                    {followed("http://example.org/")},
                    "http://example.org",
                    LinkStatus::Ok},
        VerdictCase{"link_with_scheme_bare_href",
                    {followed("example.org/")},
                    "http://example.org",
                    LinkStatus::NotFound},
        VerdictCase{"link_with_scheme_in_capitals",
                    {followed("http://example.org/")},
                    "HTTPS://example.org",
                    LinkStatus::Ok},
        VerdictCase{"link_with_path_and_query",
                    {followed("https://example.org/shop?utm_source=x")},
                    "https://example.org/shop",
                    LinkStatus::Ok},
        VerdictCase{"empty_link_empty_href", {followed("")}, "", LinkStatus::Ok},
        VerdictCase{"empty_link_slash_href", {followed("/")}, "", LinkStatus::Ok},
        VerdictCase{
            "empty_link_other_href", {followed("http://example.org/")}, "", LinkStatus::NotFound},
        // Non-ASCII addresses: the parser escapes them in hrefs, pages and
        // users may write either form, in either letter case of the hex.
        VerdictCase{"raw_link_escaped_href",
                    {followed("http://b%C3%BCcher.example/")},
                    "b\xC3\xBC"
                    "cher.example",
                    LinkStatus::Ok},
        VerdictCase{"raw_link_lower_case_escapes",
                    {followed("http://b%c3%bccher.example/")},
                    "b\xC3\xBC"
                    "cher.example",
                    LinkStatus::Ok},
        VerdictCase{"escaped_link_raw_href",
                    {followed("http://b\xC3\xBC"
                              "cher.example/")},
                    "b%C3%BCcher.example",
                    LinkStatus::Ok},
        VerdictCase{"raw_link_escaped_href_with_path_after",
                    {followed("http://b%C3%BCcher.example/shop")},
                    "b\xC3\xBC"
                    "cher.example",
                    LinkStatus::NotFound},
        VerdictCase{"other_non_ascii_letter",
                    {followed("http://b%C3%A4cher.example/")},
                    "b\xC3\xBC"
                    "cher.example",
                    LinkStatus::NotFound},
        // An escaped letter is the letter; an escaped slash is no slash.
        VerdictCase{"escaped_ascii_letter_is_the_letter",
                    {followed("http://ex%61mple.org/")},
                    "example.org",
                    LinkStatus::Ok},
        VerdictCase{"escaped_slash_is_not_a_slash",
                    {followed("http://example.org%2F")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"percent_without_hex_digits",
                    {followed("http://example.org/%zz")},
                    "example.org/%zz",
                    LinkStatus::Ok},
        // A short address also occurs inside the prefix before it; only the
        // first occurrence used to be tried.
        VerdictCase{"address_inside_www", {followed("http://www.w")}, "w", LinkStatus::Ok},
        VerdictCase{
            "address_inside_the_scheme", {followed("http://tp")}, "http://tp", LinkStatus::Ok},
        VerdictCase{"address_of_a_scheme_alone", {followed("http://")}, "http://", LinkStatus::Ok},
        VerdictCase{"address_inside_the_prefix_and_then_a_path",
                    {followed("http://www.w/page")},
                    "w",
                    LinkStatus::NotFound}),
    [](const testing::TestParamInfo<VerdictCase>& row) { return std::string(row.param.name); });

// How pages link today, for the link address "mysite.example" unless the
// row names another.
INSTANTIATE_TEST_SUITE_P(
    LinksAsWrittenToday, VerdictTable,
    testing::Values(
        VerdictCase{
            "https_slash", {followed("https://mysite.example/")}, "mysite.example", LinkStatus::Ok},
        VerdictCase{"https_www",
                    {followed("https://www.mysite.example")},
                    "mysite.example",
                    LinkStatus::Ok},
        VerdictCase{
            "scheme_relative", {followed("//mysite.example/")}, "mysite.example", LinkStatus::Ok},
        VerdictCase{"scheme_relative_www",
                    {followed("//www.mysite.example")},
                    "mysite.example",
                    LinkStatus::Ok},
        VerdictCase{"https_in_capitals",
                    {followed("HTTPS://mysite.example/")},
                    "mysite.example",
                    LinkStatus::Ok},
        VerdictCase{"scheme_in_mixed_case",
                    {followed("Http://mysite.example")},
                    "mysite.example",
                    LinkStatus::Ok},
        VerdictCase{"tracking_parameters",
                    {followed("https://mysite.example/?utm_source=x")},
                    "mysite.example",
                    LinkStatus::Ok},
        VerdictCase{
            "fragment", {followed("http://mysite.example/#top")}, "mysite.example", LinkStatus::Ok},
        VerdictCase{"https_nofollow",
                    {nofollow("https://mysite.example/")},
                    "mysite.example",
                    LinkStatus::NoFollow},
        VerdictCase{"https_other_path",
                    {followed("https://mysite.example/about")},
                    "mysite.example",
                    LinkStatus::NotFound},
        VerdictCase{"https_longer_host",
                    {followed("https://mysite.example.evil.net/")},
                    "mysite.example",
                    LinkStatus::NotFound},
        VerdictCase{"https_host_ending_with_the_address",
                    {followed("https://notmysite.example/")},
                    "mysite.example",
                    LinkStatus::NotFound},
        VerdictCase{"https_address_only_in_query",
                    {followed("https://other.example/?u=mysite.example")},
                    "mysite.example",
                    LinkStatus::NotFound},
        VerdictCase{"http_link_https_href",
                    {followed("https://mysite.example/")},
                    "http://mysite.example",
                    LinkStatus::Ok},
        VerdictCase{"https_link_http_href",
                    {followed("http://mysite.example")},
                    "https://mysite.example",
                    LinkStatus::Ok},
        VerdictCase{"https_link_scheme_relative_href",
                    {followed("//mysite.example/")},
                    "https://mysite.example",
                    LinkStatus::Ok}),
    [](const testing::TestParamInfo<VerdictCase>& row) { return std::string(row.param.name); });

// Two spellings of one address are one address, and "/*" names any page of
// the site; each row as a person would write the Link and a page the href.
INSTANTIATE_TEST_SUITE_P(
    TheLinkAPersonMeans, VerdictTable,
    testing::Values(VerdictCase{"typed_with_slash_page_without",
                                {followed("https://mysite.example")},
                                "https://mysite.example/",
                                LinkStatus::Ok},
                    VerdictCase{"typed_without_slash_page_with",
                                {followed("http://mysite.example/")},
                                "https://mysite.example",
                                LinkStatus::Ok},
                    VerdictCase{"page_path_typed_with_end_slash",
                                {followed("https://mysite.example/blog/post")},
                                "mysite.example/blog/post/",
                                LinkStatus::Ok},
                    VerdictCase{"host_in_capitals_in_the_page",
                                {followed("https://MySite.example/")},
                                "mysite.example",
                                LinkStatus::Ok},
                    VerdictCase{"host_in_capitals_in_the_link",
                                {followed("https://mysite.example/")},
                                "https://MySite.Example/",
                                LinkStatus::Ok},
                    VerdictCase{"escape_in_other_letter_case",
                                {followed("https://mysite.example/caf%c3%a9/")},
                                "mysite.example/caf%C3%A9",
                                LinkStatus::Ok},
                    VerdictCase{"escaped_unreserved_character",
                                {followed("https://mysite.example/%7Ejo")},
                                "mysite.example/~jo",
                                LinkStatus::Ok},
                    VerdictCase{"escaped_slash_in_a_path",
                                {followed("https://mysite.example/a%2Fb")},
                                "mysite.example/a/b",
                                LinkStatus::NotFound},
                    VerdictCase{"default_port_written",
                                {followed("https://mysite.example:443/")},
                                "mysite.example",
                                LinkStatus::Ok},
                    VerdictCase{"http_port_on_https",
                                {followed("https://mysite.example:80/")},
                                "https://mysite.example",
                                LinkStatus::NotFound},
                    VerdictCase{"blanks_tabs_and_line_breaks",
                                {followed(" https://mysite.\n\texample/ ")},
                                " mysite.example ",
                                LinkStatus::Ok},
                    VerdictCase{"backslashes",
                                {followed("https:\\\\mysite.example\\")},
                                "mysite.example",
                                LinkStatus::Ok},
                    VerdictCase{"dot_segments",
                                {followed("https://mysite.example/blog/../shop/./")},
                                "mysite.example/shop",
                                LinkStatus::Ok},
                    VerdictCase{"user_name_before_another_host",
                                {followed("https://mysite.example@evil.example/")},
                                "mysite.example",
                                LinkStatus::NotFound},
                    VerdictCase{"www_in_the_page",
                                {followed("https://www.mysite.example/")},
                                "mysite.example",
                                LinkStatus::Ok},
                    VerdictCase{"www_in_the_link_only",
                                {followed("https://mysite.example/")},
                                "www.mysite.example",
                                LinkStatus::Ok},
                    VerdictCase{"link_with_query_names_that_query",
                                {followed("https://mysite.example/p?id=4")},
                                "mysite.example/p?id=3",
                                LinkStatus::NotFound},
                    VerdictCase{"any_page_deep_page",
                                {followed("https://mysite.example/blog/2026/post?x=1#c")},
                                "mysite.example/*",
                                LinkStatus::Ok},
                    VerdictCase{"any_page_home_page",
                                {followed("https://mysite.example")},
                                "https://mysite.example/*",
                                LinkStatus::Ok},
                    VerdictCase{"any_page_www",
                                {followed("//www.mysite.example/about")},
                                "mysite.example/*",
                                LinkStatus::Ok},
                    VerdictCase{"any_page_look_alike_host",
                                {followed("https://mysite.example.evil.net/about")},
                                "mysite.example/*",
                                LinkStatus::NotFound},
                    VerdictCase{"any_page_host_ending_with_the_site",
                                {followed("https://notmysite.example/")},
                                "mysite.example/*",
                                LinkStatus::NotFound},
                    VerdictCase{"any_page_subdomain",
                                {followed("https://blog.mysite.example/")},
                                "mysite.example/*",
                                LinkStatus::NotFound},
                    VerdictCase{"any_page_other_scheme",
                                {followed("ftp://mysite.example/file")},
                                "mysite.example/*",
                                LinkStatus::NotFound},
                    VerdictCase{"any_page_mail_address",
                                {followed("mailto:me@mysite.example")},
                                "mysite.example/*",
                                LinkStatus::NotFound},
                    VerdictCase{"sponsored",
                                {{"https://mysite.example/", "sponsored"}},
                                "mysite.example",
                                LinkStatus::NoFollow},
                    VerdictCase{"ugc_in_capitals",
                                {{"https://mysite.example/", "UGC"}},
                                "mysite.example",
                                LinkStatus::NoFollow},
                    VerdictCase{"nofollow_among_tabs",
                                {{"https://mysite.example/", "noopener\tNoFollow"}},
                                "mysite.example",
                                LinkStatus::NoFollow},
                    VerdictCase{"a_longer_word_is_not_nofollow",
                                {{"https://mysite.example/", "nofollowers"}},
                                "mysite.example",
                                LinkStatus::Ok},
                    VerdictCase{"unsponsored_is_not_sponsored",
                                {{"https://mysite.example/", "unsponsored"}},
                                "mysite.example",
                                LinkStatus::Ok}),
    [](const testing::TestParamInfo<VerdictCase>& row) { return std::string(row.param.name); });

struct LossCase {
    LinkStatus previous;
    LinkStatus now;
    bool lost;
};

class LossTable : public testing::TestWithParam<LossCase> {};

TEST_P(LossTable, OnlyAPageThatNoLongerShowsTheLinkLostIt) {
    EXPECT_EQ(IsLinkLoss(GetParam().previous, GetParam().now), GetParam().lost);
}

constexpr LinkStatus kOk = LinkStatus::Ok;

INSTANTIATE_TEST_SUITE_P(
    Cases, LossTable,
    testing::Values(LossCase{kOk, LinkStatus::NotFound, true},
                    LossCase{kOk, LinkStatus::NoFollow, true}, LossCase{kOk, kOk, false},
                    // An outage, an error page or a block says nothing about the link.
                    LossCase{kOk, LinkStatus::HttpError, false},
                    LossCase{kOk, LinkStatus::ServerError, false},
                    LossCase{kOk, LinkStatus::Unchecked, false},
                    LossCase{LinkStatus::NoFollow, LinkStatus::NotFound, false},
                    LossCase{LinkStatus::HttpError, LinkStatus::NotFound, false},
                    LossCase{LinkStatus::Unchecked, LinkStatus::NotFound, false},
                    LossCase{LinkStatus::NotFound, LinkStatus::NoFollow, false}));

} // namespace
