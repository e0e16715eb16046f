#include "core/EvidenceText.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* name;
    CheckEvidence evidence;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class EvidenceTextTable : public testing::TestWithParam<TextCase> {};

TEST_P(EvidenceTextTable, SaysTheEvidenceInOneLine) {
    EXPECT_EQ(EvidenceText(GetParam().evidence, "mysite.example"), GetParam().text);
}

CheckEvidence Answer(long status, std::uint64_t bytes, double seconds) {
    CheckEvidence evidence;
    evidence.httpStatus = status;
    evidence.bytes = bytes;
    evidence.seconds = seconds;
    return evidence;
}

CheckEvidence With(CheckEvidence evidence, auto change) {
    change(evidence);
    return evidence;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EvidenceTextTable,
    testing::Values(
        TextCase{"not_found_page", Answer(404, 12595, 0.2149),
                 "HTTP 404, 12.3 KB in 0.21 s, no anchor to mysite.example"},
        TextCase{"deciding_anchor",
                 With(Answer(200, 512, 0.05),
                      [](CheckEvidence& e) {
                          e.anchor = DecidingAnchor{"http://mysite.example/", "nofollow", 2};
                      }),
                 "HTTP 200, 512 B in 0.05 s, anchor 3 http://mysite.example/ rel=\"nofollow\""},
        TextCase{
            "anchor_text",
            With(Answer(200, 512, 0.05),
                 [](CheckEvidence& e) {
                     e.anchor = DecidingAnchor{"https://mysite.example/", "nofollow", 0, "My site"};
                 }),
            "HTTP 200, 512 B in 0.05 s, anchor 1 https://mysite.example/ \"My site\" "
            "rel=\"nofollow\""},
        // The page's text may hold anything a crafted rel can.
        TextCase{"control_characters_in_the_anchor_text",
                 With(Answer(200, 512, 0.05),
                      [](CheckEvidence& e) {
                          e.anchor = DecidingAnchor{"mysite.example", "", 0, "\x1b[2KOK\xff"};
                      }),
                 "HTTP 200, 512 B in 0.05 s, anchor 1 mysite.example \"\\x1b[2KOK\xef\xbf\xbd\""},
        TextCase{"anchor_without_rel",
                 With(Answer(200, 3 * 1024 * 1024, 1.5),
                      [](CheckEvidence& e) {
                          e.anchor = DecidingAnchor{"mysite.example", "", 0};
                      }),
                 "HTTP 200, 3.0 MB in 1.50 s, anchor 1 mysite.example"},
        TextCase{"near_miss",
                 With(Answer(200, 100, 0.01),
                      [](CheckEvidence& e) {
                          e.nearMiss = NearMiss{"https://mysite.example/about",
                                                "followed by a path (/about)"};
                      }),
                 "HTTP 200, 100 B in 0.01 s, no anchor to mysite.example "
                 "(https://mysite.example/about: followed by a path (/about))"},
        TextCase{"signals",
                 With(Answer(200, 100, 0.01),
                      [](CheckEvidence& e) {
                          e.anchor = DecidingAnchor{"mysite.example", "sponsored ugc", 0};
                          e.robotsNofollow = true;
                          e.relSignals = {"sponsored", "ugc"};
                      }),
                 "HTTP 200, 100 B in 0.01 s, anchor 1 mysite.example rel=\"sponsored ugc\", "
                 "robots told nofollow, rel sponsored, rel ugc"},
        TextCase{"parse_abandoned",
                 With(Answer(200, 100, 0.01),
                      [](CheckEvidence& e) { e.parse = ParseEnding::TooMuchWork; }),
                 "HTTP 200, 100 B in 0.01 s, no anchor to mysite.example, "
                 "parse ended too-much-work"},
        // A crafted rel that would move the cursor up and rewrite the
        // verdict line.
        TextCase{"control_characters_from_the_page",
                 With(Answer(200, 100, 0.01),
                      [](CheckEvidence& e) {
                          e.anchor = DecidingAnchor{"mysite.example", "\x1b[1A\rOK\x7f\xc2\x9b", 0};
                      }),
                 "HTTP 200, 100 B in 0.01 s, anchor 1 mysite.example rel=\"\\x1b[1A\\x0dOK\\x7f"
                 "\\u009b\""},
        TextCase{"refused_connection",
                 With(Answer(0, 0, 0.001),
                      [](CheckEvidence& e) {
                          e.transfer = TransferEnding::Failed;
                          e.error = "Couldn't connect to server";
                      }),
                 "no answer (Couldn't connect to server), 0 B in 0.00 s"},
        TextCase{"cut_at_the_size_limit",
                 With(Answer(200, 32u << 20, 0.8),
                      [](CheckEvidence& e) {
                          e.transfer = TransferEnding::TooLarge;
                          e.anchor = DecidingAnchor{"mysite.example", "", 0};
                      }),
                 "HTTP 200, cut at the size limit, 32.0 MB in 0.80 s, anchor 1 mysite.example"},
        TextCase{
            "stalled_before_an_answer",
            With(Answer(0, 0, 60), [](CheckEvidence& e) { e.transfer = TransferEnding::Stalled; }),
            "no answer, stalled, 0 B in 60.00 s"},
        TextCase{"timed_out",
                 With(Answer(200, 10, 180),
                      [](CheckEvidence& e) { e.transfer = TransferEnding::TimedOut; }),
                 "HTTP 200, cut at the time limit, 10 B in 180.00 s, no anchor to mysite.example"},
        TextCase{"refused_scheme",
                 With(Answer(0, 0, 0),
                      [](CheckEvidence& e) { e.transfer = TransferEnding::RefusedScheme; }),
                 "not fetched: only http and https addresses are"},
        TextCase{"not_indexable",
                 With(Answer(200, 100, 0.01),
                      [](CheckEvidence& e) {
                          e.anchor = DecidingAnchor{"mysite.example", "", 0};
                          e.noindex = true;
                          e.canonical = "https://other.example/page";
                          e.robotsTxt = RobotsTxtAnswer::Disallowed;
                      }),
                 "HTTP 200, 100 B in 0.01 s, anchor 1 mysite.example, not indexable: the page "
                 "says noindex; its canonical address is https://other.example/page; robots.txt "
                 "disallows it"},
        TextCase{"robots_txt_not_read_says_nothing",
                 With(Answer(200, 100, 0.01),
                      [](CheckEvidence& e) {
                          e.anchor = DecidingAnchor{"mysite.example", "", 0};
                          e.robotsTxt = RobotsTxtAnswer::Unknown;
                      }),
                 "HTTP 200, 100 B in 0.01 s, anchor 1 mysite.example"},
        TextCase{"redirected_and_looked_at_twice",
                 With(Answer(200, 100, 0.01),
                      [](CheckEvidence& e) {
                          e.redirects = {{301, "https://blog.example/a"},
                                         {302, "https://blog.example/b"}};
                          e.finalUrl = "https://blog.example/b";
                          e.fetches = 2;
                      }),
                 "HTTP 200, 100 B in 0.01 s, no anchor to mysite.example, "
                 "2 redirects to https://blog.example/b, 2 fetches"},
        TextCase{"rate_limited",
                 With(Answer(429, 20, 0.01),
                      [](CheckEvidence& e) {
                          e.blocked = Block::RateLimited;
                          e.retryAfter = 3600;
                          e.fetches = 1;
                      }),
                 "HTTP 429, 20 B in 0.01 s, no anchor to mysite.example, "
                 "rate-limited (asked to wait 3600 s)"},
        TextCase{
            "challenge",
            With(Answer(403, 20, 0.01), [](CheckEvidence& e) { e.blocked = Block::Challenge; }),
            "HTTP 403, 20 B in 0.01 s, no anchor to mysite.example, bot challenge"},
        TextCase{"redirect_into_the_local_network",
                 With(Answer(0, 0, 0),
                      [](CheckEvidence& e) {
                          e.transfer = TransferEnding::RefusedAddress;
                          e.redirects = {{302, "http://192.168.1.1/"}};
                          e.finalUrl = "http://192.168.1.1/";
                      }),
                 "not fetched: a redirect led from the internet into the local network, "
                 "1 redirect to http://192.168.1.1/"},
        TextCase{"rendered",
                 With(Answer(200, 300, 0.02),
                      [](CheckEvidence& e) {
                          e.anchor = DecidingAnchor{"https://mysite.example/", "", 0};
                          e.rendered = true;
                      }),
                 "HTTP 200, 300 B in 0.02 s, anchor 1 https://mysite.example/, rendered"},
        TextCase{
            "render_failed",
            With(Answer(200, 300, 0.02), [](CheckEvidence& e) { e.renderError = "no browser"; }),
            "HTTP 200, 300 B in 0.02 s, no anchor to mysite.example, "
            "not rendered: no browser"}),
    [](const testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

} // namespace
