#include "core/TextConversion.h"
#include "storage/RecordedCheck.h"
#include "storage/VerdictHistory.h"

#include "tests/support/ResultValue.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const std::string kMark = "https://hostile.example/";
constexpr std::size_t kHostileSize = 30 * 1024 * 1024;

// 30 MB of four-byte characters after kMark: a cut at a byte count falls
// inside a character unless it is made at a boundary. Made once.
const std::string& HostileText() {
    static const std::string text = [] {
        std::string made = kMark;
        made.reserve(kHostileSize + 4);
        while (made.size() < kHostileSize)
            made += "\xF0\x9F\x98\x80"; // U+1F600
        return made;
    }();
    return text;
}

bool IsUtf8(const std::string& text) {
    return ToUtf8(FromUtf8(text)) == text;
}

// Each row: a text of the evidence that a hostile page or server can fill.
struct HostileField {
    const char* name;
    std::function<void(CheckEvidence&, const std::string&)> fill;
};

void PrintTo(const HostileField& c, std::ostream* os) {
    *os << c.name;
}

CheckEvidence AnsweredPage() {
    CheckEvidence evidence;
    evidence.httpStatus = 200;
    evidence.bytes = kHostileSize;
    return evidence;
}

class KeptEvidence : public testing::TestWithParam<HostileField> {
protected:
    // The check as the history gives it back, once recorded.
    RecordedCheck RecordedAndRead(const CheckEvidence& evidence) const {
        LinkRecord entry;
        entry.siteUrl = L"http://blog.example/";
        entry.linkUrl = L"mysite.example";
        entry.lastCheck = 100;
        entry.status = LinkStatus::Ok;
        entry.evidence = evidence;
        CVerdictHistory history(home.root() / kHistoryFileName);
        EXPECT_TRUE(history.Record({RecordOf(entry)}));
        const std::vector<RecordedCheck> checks = ValueOf(history.Checks());
        return checks.empty() ? RecordedCheck{} : checks.front();
    }

    TempHome home;
};

TEST_P(KeptEvidence, HugeTextIsCutAtACharacter) {
    CheckEvidence evidence = AnsweredPage();
    GetParam().fill(evidence, HostileText());
    const RecordedCheck check = RecordedAndRead(evidence);
    EXPECT_LE(check.evidence.size(), 16u * 1024);
    const std::size_t start = check.evidence.find(kMark);
    ASSERT_NE(start, std::string::npos) << check.evidence.substr(0, 200);
    const std::size_t end = check.evidence.find("…", start);
    ASSERT_NE(end, std::string::npos) << "no mark where the text was cut";
    const std::string kept = check.evidence.substr(start, end + 3 - start);
    EXPECT_LE(kept.size(), 2048u);
    EXPECT_TRUE(IsUtf8(kept));
    EXPECT_LE(check.renderError.size(), 2048u);
    EXPECT_TRUE(IsUtf8(check.renderError));
    // The anchor is kept beside the line, cut the same way.
    if (check.anchor)
        for (const std::string* text :
             {&check.anchor->href, &check.anchor->rel, &check.anchor->text}) {
            EXPECT_LE(text->size(), 2048u);
            EXPECT_TRUE(IsUtf8(*text));
        }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, KeptEvidence,
    testing::Values(
        HostileField{"anchor_href",
                     [](CheckEvidence& e, const std::string& text) {
                         e.anchor = DecidingAnchor{text, "", 0};
                     }},
        HostileField{"anchor_rel",
                     [](CheckEvidence& e, const std::string& text) {
                         e.anchor = DecidingAnchor{"https://mysite.example/", text, 0};
                     }},
        HostileField{"anchor_text",
                     [](CheckEvidence& e, const std::string& text) {
                         e.anchor = DecidingAnchor{"https://mysite.example/", "", 0, text};
                     }},
        HostileField{"near_miss_reason",
                     [](CheckEvidence& e, const std::string& text) {
                         e.nearMiss = NearMiss{"https://mysite.example/about", text};
                     }},
        HostileField{"transfer_error",
                     [](CheckEvidence& e, const std::string& text) {
                         e.transfer = TransferEnding::Failed;
                         e.error = text;
                     }},
        HostileField{"render_error",
                     [](CheckEvidence& e, const std::string& text) { e.renderError = text; }},
        HostileField{"redirect_target",
                     [](CheckEvidence& e, const std::string& text) {
                         e.redirects = {{301, text}};
                         e.finalUrl = text;
                     }}),
    [](const testing::TestParamInfo<HostileField>& row) { return std::string(row.param.name); });

// Control characters are written out as escapes four bytes long: texts cut
// to 2 KB each would still make a line of tens of kilobytes.
TEST_F(KeptEvidence, LineOfEscapedTextsStaysBounded) {
    CheckEvidence evidence = AnsweredPage();
    const std::string controls(64 * 1024, '\x01');
    evidence.anchor = DecidingAnchor{controls, controls, 0};
    evidence.renderError = controls;
    evidence.redirects = {{301, controls}};
    evidence.finalUrl = controls;
    const RecordedCheck check = RecordedAndRead(evidence);
    EXPECT_LE(check.evidence.size(), 16u * 1024);
    EXPECT_NE(check.evidence.find("anchor 1 \\x01"), std::string::npos);
    EXPECT_NE(check.evidence.find("not rendered: \\x01"), std::string::npos);
}

// Evidence of an ordinary size is kept as the check gave it.
TEST_F(KeptEvidence, ShortTextsAreKeptWhole) {
    CheckEvidence evidence = AnsweredPage();
    evidence.anchor = DecidingAnchor{"https://mysite.example/é", "sponsored", 2};
    evidence.renderError = "the browser did not start";
    const RecordedCheck check = RecordedAndRead(evidence);
    EXPECT_NE(check.evidence.find("anchor 3 https://mysite.example/é rel=\"sponsored\""),
              std::string::npos)
        << check.evidence;
    EXPECT_EQ(check.evidence.find("…"), std::string::npos) << check.evidence;
    EXPECT_EQ(check.renderError, "the browser did not start");
}

} // namespace
