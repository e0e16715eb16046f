#include "engine/ExtractAnchors.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;

const std::string kAnchor = R"(<a href="x">x</a>)";

std::string Repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string ManyAttributes(std::size_t count) {
    std::string element = "<div";
    for (std::size_t i = 0; i < count; ++i)
        element += " a" + std::to_string(i) + "=x";
    return element + ">";
}

const std::atomic<bool> kStopped{true};

struct BoundCase {
    const char* name;
    std::function<std::string()> page;
    ParseLimits limits;
    ParseEnding ending;
    std::size_t anchors; // the anchor behind the markup, when it is still read
};

void PrintTo(const BoundCase& c, std::ostream* os) {
    *os << c.name;
}

class BoundedParse : public testing::TestWithParam<BoundCase> {};

// Each page is small enough to show its bound quickly; without the bound,
// the same markup a few times larger takes minutes and gigabytes.
TEST_P(BoundedParse, EndsAtItsBoundAndSaysWhich) {
    const PageSummary summary = SummarizePage(GetParam().page(), kMaxNesting, GetParam().limits);
    EXPECT_EQ(summary.parse, GetParam().ending);
    EXPECT_EQ(summary.anchors.size(), GetParam().anchors);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, BoundedParse,
    testing::Values(
        BoundCase{"Ordinary", [] { return "<p>text " + kAnchor; }, {}, ParseEnding::Complete, 1},
        BoundCase{"NestedTooDeep",
                  [] { return Repeated("<table><tr><td>", 3000) + kAnchor; },
                  {},
                  ParseEnding::TooDeep,
                  1},
        BoundCase{"Circling",
                  [] { return "<tbody><dl></table><table>t " + kAnchor; },
                  {},
                  ParseEnding::Circling,
                  1},
        // libtidy re-opens every font inside every paragraph: memory grows
        // with the square of the page. Read again flattened.
        BoundCase{"FontsReopenedInParagraphs",
                  [] { return Repeated("<font><p>x", 3000) + kAnchor; },
                  {.memoryPerByte = 1, .memoryFloor = 2u << 20},
                  ParseEnding::TooMuchWork,
                  1},
        // Its repair of duplicate attributes takes time with the square of
        // their number, without allocating.
        BoundCase{"ManyAttributes",
                  [] { return ManyAttributes(20'000) + kAnchor; },
                  {.time = 100ms},
                  ParseEnding::TooMuchWork,
                  1},
        // A stopped parse is not read again.
        BoundCase{"Stopped",
                  [] { return "<p>text " + kAnchor; },
                  {.stop = &kStopped},
                  ParseEnding::TooMuchWork,
                  0}),
    [](const testing::TestParamInfo<BoundCase>& row) { return std::string(row.param.name); });

// Runs work on a thread with the given stack, as `ulimit -s` gives every
// thread of a process.
void OnStack(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    auto call = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// The depth budget used to be fixed at what a thousand levels cost, more
// than a 200 KB stack holds: such a page ended the program.
TEST(BoundedParse, DepthFollowsTheStackTheThreadHas) {
    const std::string page = Repeated("<div>", 20'000) + kAnchor;
    PageSummary summary;
    OnStack(200 * 1024, [&] { summary = SummarizePage(page); });
    EXPECT_EQ(summary.parse, ParseEnding::TooDeep);
    EXPECT_EQ(summary.anchors.size(), 1u);
}

} // namespace
