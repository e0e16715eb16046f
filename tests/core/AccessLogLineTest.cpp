#include "core/AccessLogLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// 2027-01-04 10:00:00 UTC.
constexpr std::int64_t kTen = 1799056800;

struct Expected {
    std::string client;
    std::int64_t time;
    int status;
    std::string referer;
};

struct LineCase {
    const char* name;
    std::string text;
    std::optional<Expected> read; // none: not in the format
};

class AccessLogLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(AccessLogLineTest, ReadsTheCombinedFormat) {
    AccessLogLine line;
    // Storage left from an earlier line must not show through.
    line.referer = "https://left.over.example/";
    const bool read = ParseAccessLogLine(GetParam().text, line);
    ASSERT_EQ(read, GetParam().read.has_value());
    if (!read)
        return;
    EXPECT_EQ(line.client, GetParam().read->client);
    EXPECT_EQ(line.time, GetParam().read->time);
    EXPECT_EQ(line.status, GetParam().read->status);
    EXPECT_EQ(line.referer, GetParam().read->referer);
}

const std::string kTail = R"( "GET / HTTP/1.1" 200 512 "https://blog.example/post" "Mozilla/5.0")";

INSTANTIATE_TEST_SUITE_P(
    Lines, AccessLogLineTest,
    testing::Values(
        LineCase{"nginx_default", "203.0.113.5 - - [04/Jan/2027:10:00:00 +0000]" + kTail,
                 Expected{"203.0.113.5", kTen, 200, "https://blog.example/post"}},
        LineCase{"ipv6_client_and_user", "2001:db8::1 - alice [04/Jan/2027:10:00:00 +0000]" + kTail,
                 Expected{"2001:db8::1", kTen, 200, "https://blog.example/post"}},
        LineCase{"offset_east_of_utc", "198.51.100.7 - - [04/Jan/2027:11:30:00 +0130]" + kTail,
                 Expected{"198.51.100.7", kTen, 200, "https://blog.example/post"}},
        LineCase{"offset_west_of_utc", "198.51.100.7 - - [04/Jan/2027:02:00:00 -0800]" + kTail,
                 Expected{"198.51.100.7", kTen, 200, "https://blog.example/post"}},
        LineCase{"leap_day", "192.0.2.1 - - [29/Feb/2028:00:00:00 +0000]" + kTail,
                 Expected{"192.0.2.1", 1835395200, 200, "https://blog.example/post"}},
        LineCase{
            "dash_referer",
            R"(192.0.2.1 - - [04/Jan/2027:10:00:00 +0000] "GET / HTTP/1.1" 304 - "-" "curl/8")",
            Expected{"192.0.2.1", kTen, 304, ""}},
        LineCase{"empty_referer",
                 R"(192.0.2.1 - - [04/Jan/2027:10:00:00 +0000] "GET / HTTP/1.1" 200 5 "" "")",
                 Expected{"192.0.2.1", kTen, 200, ""}},
        LineCase{"apache_escaped_quote_in_request_and_agent",
                 R"(192.0.2.1 - - [04/Jan/2027:10:00:00 +0000] "GET /?q=\"x\" HTTP/1.1" 404 9 )"
                 R"line("https://blog.example/" "Bot \"quoted\" \\ (x)")line",
                 Expected{"192.0.2.1", kTen, 404, "https://blog.example/"}},
        LineCase{"nginx_hex_escapes_in_referer",
                 R"(192.0.2.1 - - [04/Jan/2027:10:00:00 +0000] "GET / HTTP/1.1" 200 5 )"
                 R"("https://blog.example/?q=\x22a\x22" "UA")",
                 Expected{"192.0.2.1", kTen, 200, R"(https://blog.example/?q="a")"}},
        LineCase{"escaped_backslash_before_the_closing_quote",
                 R"(192.0.2.1 - - [04/Jan/2027:10:00:00 +0000] "GET /a\\ HTTP/1.1" 200 5 )"
                 R"("https://blog.example/\\" "UA\\")",
                 Expected{"192.0.2.1", kTen, 200, R"(https://blog.example/\)"}},
        LineCase{"request_of_garbage_bytes",
                 R"(192.0.2.1 - - [04/Jan/2027:10:00:00 +0000] "\x16\x03\x01\x02" 400 157 "-" "-")",
                 Expected{"192.0.2.1", kTen, 400, ""}},
        LineCase{"crlf_line_end", "203.0.113.5 - - [04/Jan/2027:10:00:00 +0000]" + kTail + "\r",
                 Expected{"203.0.113.5", kTen, 200, "https://blog.example/post"}},
        LineCase{"fields_added_after_the_agent",
                 "203.0.113.5 - - [04/Jan/2027:10:00:00 +0000]" + kTail + R"( "10.0.0.1" 0.004)",
                 Expected{"203.0.113.5", kTen, 200, "https://blog.example/post"}},
        // Not in the format: each counted and skipped by the reader.
        LineCase{"empty", "", std::nullopt},
        LineCase{"common_format_without_referer_and_agent",
                 R"(192.0.2.1 - - [04/Jan/2027:10:00:00 +0000] "GET / HTTP/1.1" 200 5)",
                 std::nullopt},
        LineCase{"agent_without_closing_quote",
                 R"(192.0.2.1 - - [04/Jan/2027:10:00:00 +0000] "GET / HTTP/1.1" 200 5 "-" "Moz)",
                 std::nullopt},
        LineCase{"escaped_final_quote_is_no_end",
                 R"(192.0.2.1 - - [04/Jan/2027:10:00:00 +0000] "GET / HTTP/1.1" 200 5 "-" "a\")",
                 std::nullopt},
        LineCase{"no_time", R"(192.0.2.1 - - "GET / HTTP/1.1" 200 5 "-" "-")", std::nullopt},
        LineCase{"unknown_month", "192.0.2.1 - - [04/Foo/2027:10:00:00 +0000]" + kTail,
                 std::nullopt},
        LineCase{"day_past_month_end", "192.0.2.1 - - [31/Apr/2027:10:00:00 +0000]" + kTail,
                 std::nullopt},
        LineCase{"february_29_of_a_common_year",
                 "192.0.2.1 - - [29/Feb/2027:10:00:00 +0000]" + kTail, std::nullopt},
        LineCase{"hour_25", "192.0.2.1 - - [04/Jan/2027:25:00:00 +0000]" + kTail, std::nullopt},
        LineCase{"time_without_offset", "192.0.2.1 - - [04/Jan/2027:10:00:00]" + kTail,
                 std::nullopt},
        LineCase{"status_not_a_number",
                 R"(192.0.2.1 - - [04/Jan/2027:10:00:00 +0000] "GET / HTTP/1.1" OK 5 "-" "-")",
                 std::nullopt},
        LineCase{"bytes_not_a_number",
                 R"(192.0.2.1 - - [04/Jan/2027:10:00:00 +0000] "GET / HTTP/1.1" 200 5k "-" "-")",
                 std::nullopt},
        LineCase{"text_glued_after_the_agent",
                 "203.0.113.5 - - [04/Jan/2027:10:00:00 +0000]" + kTail + "x", std::nullopt},
        LineCase{"json_log_line", R"({"time":"2027-01-04T10:00:00Z","status":200})", std::nullopt}),
    [](const testing::TestParamInfo<LineCase>& row) { return std::string(row.param.name); });

} // namespace
