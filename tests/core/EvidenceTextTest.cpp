#include "EvidenceText.h"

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
        TextCase{"anchor_without_rel",
                 With(Answer(200, 3 * 1024 * 1024, 1.5),
                      [](CheckEvidence& e) {
                          e.anchor = DecidingAnchor{"mysite.example", "", 0};
                      }),
                 "HTTP 200, 3.0 MB in 1.50 s, anchor 1 mysite.example"},
        TextCase{
            "near_miss",
            With(
                Answer(200, 100, 0.01),
                [](CheckEvidence& e) {
                    e.nearMiss = NearMiss{"https://mysite.example/", "https scheme is not counted"};
                }),
            "HTTP 200, 100 B in 0.01 s, no anchor to mysite.example "
            "(https://mysite.example/: https scheme is not counted)"},
        TextCase{"signals",
                 With(Answer(200, 100, 0.01),
                      [](CheckEvidence& e) {
                          e.anchor = DecidingAnchor{"mysite.example", "sponsored ugc", 0};
                          e.robotsNofollow = true;
                          e.relSignals = {"sponsored", "ugc"};
                      }),
                 "HTTP 200, 100 B in 0.01 s, anchor 1 mysite.example rel=\"sponsored ugc\", "
                 "robots told nofollow, rel sponsored, rel ugc"},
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
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

} // namespace
