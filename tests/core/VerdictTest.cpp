#include "Verdict.h"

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
        VerdictCase{"https_scheme",
                    {followed("https://example.org/")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"scheme_in_capitals",
                    {followed("HTTP://example.org/")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{
            "protocol_relative", {followed("//example.org/")}, "example.org", LinkStatus::NotFound},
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
        VerdictCase{"other_letter_case",
                    {followed("http://Example.org/")},
                    "example.org",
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
        VerdictCase{"nofollow_then_suffix_path",
                    {nofollow("http://example.org"), followed("http://example.org/contact")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"suffix_path_then_nofollow",
                    {followed("http://example.org/contact"), nofollow("http://example.org")},
                    "example.org",
                    LinkStatus::NoFollow},
        VerdictCase{"unaccepted_prefix_keeps_verdict",
                    {nofollow("http://example.org"), followed("https://example.org")},
                    "example.org",
                    LinkStatus::NoFollow},
        VerdictCase{"nofollow_in_capitals_is_followed",
                    {{"http://example.org/", "NoFollow"}},
                    "example.org",
                    LinkStatus::Ok},
        VerdictCase{"nofollow_among_other_rel_words",
                    {{"http://example.org/", "external nofollow"}},
                    "example.org",
                    LinkStatus::NoFollow},
        VerdictCase{"link_with_scheme_equal_href",
                    {followed("http://example.org/")},
                    "http://example.org",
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
        // ASCII escapes are compared as written, as before.
        VerdictCase{"escaped_ascii_letter_is_not_the_letter",
                    {followed("http://ex%61mple.org/")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"escaped_slash_is_not_a_slash",
                    {followed("http://example.org%2F")},
                    "example.org",
                    LinkStatus::NotFound},
        VerdictCase{"percent_without_hex_digits",
                    {followed("http://example.org/%zz")},
                    "example.org/%zz",
                    LinkStatus::Ok}),
    [](const testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

} // namespace
