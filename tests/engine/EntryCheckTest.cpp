#include "engine/EntryCheck.h"
#include "core/Clock.h"
#include "engine/InternalAddress.h"
#include "engine/LinkManager.h"
#include "engine/ListChecker.h"
#include "engine/PageRenderer.h"
#include "engine/RetryAfter.h"
#include "engine/RobotsTxtCache.h"
#include "tests/support/ForwardProxy.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kLinkPage = R"(<a href="https://example.org/">us</a>)";
const std::string kGonePage = R"(<a href="https://other.example/">them</a>)";
const std::string kNoFollowPage = R"(<a rel="nofollow" href="https://example.org/">us</a>)";

// One answer of the test server.
struct Answer {
    int status = 200;
    std::string body;
    std::multimap<std::string, std::string> headers = {};
};

// A request the test server saw.
struct Seen {
    std::string path;
    std::string cacheControl;
    std::chrono::steady_clock::time_point when;
};

// A server on a loopback address whose paths answer from a script: each
// request takes the next answer of its path, the last one over and over.
class ScriptedServer {
public:
    explicit ScriptedServer(const std::string& address = "127.0.0.1", int port = 0)
        : m_server(address, port) {
        m_server.server().Get(".*",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  const Answer answer = Next(request);
                                  response.status = answer.status;
                                  for (const auto& [name, value] : answer.headers)
                                      response.set_header(name, value);
                                  response.set_content(answer.body, "text/html");
                              });
        m_server.Start();
    }

    void Script(const std::string& path, std::vector<Answer> answers) {
        const std::lock_guard lock(m_mutex);
        m_scripts[path] = std::move(answers);
    }
    std::vector<Seen> Requests() const {
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }
    std::string Url(const std::string& path) const { return m_server.Url(path); }
    int Port() const { return m_server.port(); }
    std::wstring WideUrl(const std::string& path) const { return m_server.WideUrl(path); }

private:
    Answer Next(const httplib::Request& request) {
        const std::lock_guard lock(m_mutex);
        m_seen.push_back({request.path, request.get_header_value("Cache-Control"),
                          std::chrono::steady_clock::now()});
        std::vector<Answer>& script = m_scripts[request.path];
        if (script.empty())
            return {404, "<p>no such page</p>"};
        Answer answer = script.front();
        if (script.size() > 1)
            script.erase(script.begin());
        return answer;
    }

    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<Answer>> m_scripts;
    std::vector<Seen> m_seen;
    LoopbackServer m_server;
};

Answer MovedTo(int status, const std::string& location) {
    return {status, "<p>moved</p>", {{"Location", location}}};
}

Answer Refusal(int status, const std::string& retryAfter) {
    Answer answer{status, "<p>slow down</p>"};
    if (!retryAfter.empty())
        answer.headers.emplace("Retry-After", retryAfter);
    return answer;
}

// Waits in tests last milliseconds, not seconds.
constexpr CheckPace kQuickPace{.second = 20ms, .confirmationPause = 10ms};

LinkRecord Entry(const std::wstring& site, LinkStatus before = LinkStatus::Unchecked) {
    return TestEntry({.site = site, .link = L"example.org", .status = before});
}

PageJudgement Check(const LinkRecord& entry, FetchLimits limits = {}) {
    PageFetcher fetcher(std::move(limits));
    std::optional<PageJudgement> judgement = CheckEntry(fetcher, entry, kQuickPace);
    EXPECT_TRUE(judgement.has_value());
    return judgement.value_or(PageJudgement{});
}

// Each row: what the server answers at /page, request after request, the
// verdict the entry had before, and what the check makes of it.
struct AnswerCase {
    const char* name;
    std::vector<Answer> answers;
    LinkStatus before;
    LinkStatus verdict;
    Block blocked;
    std::optional<std::int64_t> retryAfter;
    int fetches;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryCheckAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(EntryCheckAnswers, GiveTheVerdictAPersonWould) {
    const AnswerCase& c = GetParam();
    ScriptedServer server;
    server.Script("/page", c.answers);
    const PageJudgement judgement = Check(Entry(server.WideUrl("/page"), c.before));
    EXPECT_EQ(judgement.status, c.verdict);
    EXPECT_EQ(judgement.evidence.blocked, c.blocked);
    EXPECT_EQ(judgement.evidence.retryAfter, c.retryAfter);
    EXPECT_EQ(judgement.evidence.fetches, c.fetches);
    EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(c.fetches));
}

constexpr LinkStatus kOk = LinkStatus::Ok;
constexpr LinkStatus kUnchecked = LinkStatus::Unchecked;
constexpr LinkStatus kHttpError = LinkStatus::HttpError;
constexpr LinkStatus kNotFound = LinkStatus::NotFound;
const Answer kLinked{200, kLinkPage};
const Answer kGone{200, kGonePage};

INSTANTIATE_TEST_SUITE_P(
    RateLimits, EntryCheckAnswers,
    testing::Values(AnswerCase{"too_many_then_ok",
                               {Refusal(429, "1"), kLinked},
                               kUnchecked,
                               kOk,
                               Block::None,
                               std::nullopt,
                               2},
                    AnswerCase{"too_many_without_a_wait_then_ok",
                               {Refusal(429, ""), kLinked},
                               kUnchecked,
                               kOk,
                               Block::None,
                               std::nullopt,
                               2},
                    AnswerCase{"unavailable_with_a_past_date_then_ok",
                               {Refusal(503, "Wed, 21 Oct 2015 07:28:00 GMT"), kLinked},
                               kUnchecked,
                               kOk,
                               Block::None,
                               std::nullopt,
                               2},
                    AnswerCase{"unavailable_without_a_wait_is_an_error",
                               {Refusal(503, ""), kLinked},
                               kUnchecked,
                               kHttpError,
                               Block::None,
                               std::nullopt,
                               1},
                    AnswerCase{"wait_longer_than_the_check_waits",
                               {Refusal(429, "61"), kLinked},
                               kUnchecked,
                               kHttpError,
                               Block::RateLimited,
                               61,
                               1},
                    AnswerCase{"refused_twice",
                               {Refusal(429, "0"), Refusal(503, "120")},
                               kUnchecked,
                               kHttpError,
                               Block::RateLimited,
                               120,
                               2},
                    AnswerCase{"refusal_that_carries_the_link",
                               {{429, kLinkPage, {{"Retry-After", "99"}}}},
                               kUnchecked,
                               kHttpError,
                               Block::RateLimited,
                               99,
                               1}),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Challenges, EntryCheckAnswers,
    testing::Values(
        AnswerCase{"challenge_page",
                   {{403, kLinkPage, {{"cf-mitigated", "challenge"}}}},
                   kUnchecked,
                   kHttpError,
                   Block::Challenge,
                   std::nullopt,
                   1},
        AnswerCase{"challenge_header_in_other_letter_case",
                   {{200, kLinkPage, {{"CF-Mitigated", "Challenge"}}}},
                   kUnchecked,
                   kHttpError,
                   Block::Challenge,
                   std::nullopt,
                   1},
        AnswerCase{
            "service_named_in_other_headers",
            {{200, kLinkPage, {{"Server", "cloudflare"}, {"X-Note", "cf-mitigated: challenge"}}}},
            kUnchecked,
            kOk,
            Block::None,
            std::nullopt,
            1},
        AnswerCase{"other_mitigation_value",
                   {{403, "<p>denied</p>", {{"cf-mitigated", "challenged"}}}},
                   kUnchecked,
                   kHttpError,
                   Block::None,
                   std::nullopt,
                   1}),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Losses, EntryCheckAnswers,
    testing::Values(
        AnswerCase{
            "glitch_is_not_recorded", {{200, ""}, kLinked}, kOk, kOk, Block::None, std::nullopt, 2},
        AnswerCase{"loss_confirmed", {kGone}, kOk, kNotFound, Block::None, std::nullopt, 2},
        AnswerCase{"nofollow_confirmed",
                   {{200, kNoFollowPage}},
                   kOk,
                   LinkStatus::NoFollow,
                   Block::None,
                   std::nullopt,
                   2},
        AnswerCase{"not_found_before_needs_no_second_look",
                   {kGone},
                   kNotFound,
                   kNotFound,
                   Block::None,
                   std::nullopt,
                   1},
        AnswerCase{"first_check_needs_no_second_look",
                   {kGone},
                   kUnchecked,
                   kNotFound,
                   Block::None,
                   std::nullopt,
                   1},
        AnswerCase{"outage_is_no_loss",
                   {{500, "<p>down</p>"}, kLinked},
                   kOk,
                   kHttpError,
                   Block::None,
                   std::nullopt,
                   1},
        AnswerCase{"refused_then_lost",
                   {Refusal(429, "0"), kGone, kLinked},
                   kOk,
                   kOk,
                   Block::None,
                   std::nullopt,
                   3}),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

TEST(EntryCheck, SecondLookAsksCachesForAFreshCopy) {
    ScriptedServer server;
    server.Script("/page", {kGone});
    Check(Entry(server.WideUrl("/page"), kOk));
    const std::vector<Seen> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].cacheControl, "");
    EXPECT_EQ(seen[1].cacheControl, "no-cache");
}

TEST(EntryCheck, StopEndsAWaitAtOnce) {
    ScriptedServer server;
    server.Script("/page", {Refusal(429, "30"), kLinked});
    PageFetcher fetcher;
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        fetcher.Abort();
    });
    const auto started = std::chrono::steady_clock::now();
    const CheckPace slow{.second = 1000ms};
    EXPECT_FALSE(CheckEntry(fetcher, Entry(server.WideUrl("/page")), slow).has_value());
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// Each row: the path the check starts at, the redirects it follows and how
// it ends. /hop/N sends the download on to /hop/N-1, down to the page at
// /hop/0.
struct RedirectCase {
    const char* name;
    const char* start;
    std::vector<std::pair<long, std::string>> redirects; // PORT: the server's address
    LinkStatus verdict;
    TransferEnding transfer;
    const char* finalPath;
};

void PrintTo(const RedirectCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryCheckRedirects : public testing::TestWithParam<RedirectCase> {};

TEST_P(EntryCheckRedirects, AreFollowedToThePage) {
    const RedirectCase& c = GetParam();
    ScriptedServer server;
    server.Script("/hop/0", {kLinked});
    for (int hop = 1; hop <= 11; ++hop)
        server.Script("/hop/" + std::to_string(hop),
                      {MovedTo(hop % 2 ? 301 : 308, "/hop/" + std::to_string(hop - 1))});
    server.Script("/moved", {MovedTo(302, "/relative")});
    server.Script("/relative", {MovedTo(307, "hop/0?from=relative")});
    server.Script("/see-other", {MovedTo(303, server.Url("/hop/0"))});
    server.Script("/loop/a", {MovedTo(302, "/loop/b")});
    server.Script("/loop/b", {MovedTo(302, "/loop/a")});
    server.Script("/to-gopher", {MovedTo(301, "gopher://127.0.0.1/")});
    server.Script("/to-file", {MovedTo(301, "file:///etc/passwd")});
    server.Script("/no-location", {{302, kLinkPage}});

    const PageJudgement judgement = Check(Entry(server.WideUrl(c.start)));
    EXPECT_EQ(judgement.status, c.verdict);
    EXPECT_EQ(judgement.evidence.transfer, c.transfer);
    const auto absolute = [&](const std::string& address) {
        return address.starts_with("/") ? server.Url(address) : address;
    };
    std::vector<Redirect> expected;
    for (const auto& [status, location] : c.redirects)
        expected.push_back({status, absolute(location)});
    EXPECT_EQ(judgement.evidence.redirects, expected);
    EXPECT_EQ(judgement.evidence.finalUrl, absolute(c.finalPath));
}

std::vector<std::pair<long, std::string>> Hops(int from, int to) {
    std::vector<std::pair<long, std::string>> hops;
    for (int hop = from; hop > to; --hop)
        hops.emplace_back(hop % 2 ? 301 : 308, "/hop/" + std::to_string(hop - 1));
    return hops;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryCheckRedirects,
    testing::Values(
        RedirectCase{"none", "/hop/0", {}, kOk, TransferEnding::Complete, "/hop/0"},
        RedirectCase{"one", "/hop/1", Hops(1, 0), kOk, TransferEnding::Complete, "/hop/0"},
        RedirectCase{"ten", "/hop/10", Hops(10, 0), kOk, TransferEnding::Complete, "/hop/0"},
        RedirectCase{"eleven", "/hop/11", Hops(11, 0), kHttpError, TransferEnding::TooManyRedirects,
                     "/hop/1"},
        RedirectCase{"relative_locations",
                     "/moved",
                     {{302, "/relative"}, {307, "/hop/0?from=relative"}},
                     kOk,
                     TransferEnding::Complete,
                     "/hop/0?from=relative"},
        RedirectCase{
            "see_other", "/see-other", {{303, "/hop/0"}}, kOk, TransferEnding::Complete, "/hop/0"},
        RedirectCase{"loop",
                     "/loop/a",
                     {{302, "/loop/b"}, {302, "/loop/a"}},
                     kHttpError,
                     TransferEnding::TooManyRedirects,
                     "/loop/b"},
        RedirectCase{"to_another_scheme",
                     "/to-gopher",
                     {{301, "gopher://127.0.0.1/"}},
                     LinkStatus::ServerError,
                     TransferEnding::RefusedScheme,
                     "gopher://127.0.0.1/"},
        RedirectCase{"to_a_file",
                     "/to-file",
                     {{301, "file:///etc/passwd"}},
                     LinkStatus::ServerError,
                     TransferEnding::RefusedScheme,
                     "file:///etc/passwd"},
        RedirectCase{"redirect_without_a_location",
                     "/no-location",
                     {},
                     kOk,
                     TransferEnding::Complete,
                     "/no-location"}),
    [](const testing::TestParamInfo<RedirectCase>& row) { return std::string(row.param.name); });

// Every address a test can serve from is a loopback one; these tests call
// 127.0.0.1 public and the rest of 127/8 internal.
FetchLimits WithPublicLoopback() {
    FetchLimits limits;
    limits.isInternal = [](const std::string& address) { return address != "127.0.0.1"; };
    return limits;
}

TEST(EntryCheck, RedirectFromAPublicAddressIntoTheLocalNetworkIsRefused) {
    ScriptedServer internal("127.0.0.2");
    internal.Script("/admin", {kLinked});
    ScriptedServer outside;
    outside.Script("/page", {MovedTo(302, internal.Url("/admin"))});
    const PageJudgement judgement = Check(Entry(outside.WideUrl("/page")), WithPublicLoopback());
    EXPECT_EQ(judgement.status, LinkStatus::ServerError);
    EXPECT_EQ(judgement.evidence.transfer, TransferEnding::RefusedAddress);
    EXPECT_EQ(judgement.evidence.redirects, (std::vector<Redirect>{{302, internal.Url("/admin")}}));
    EXPECT_TRUE(internal.Requests().empty()) << "nothing may reach the internal address";
}

TEST(EntryCheck, RedirectWithinTheLocalNetworkIsFollowedWhenTheListNamesIt) {
    ScriptedServer target("127.0.0.2");
    target.Script("/page", {kLinked});
    ScriptedServer listed("127.0.0.3");
    listed.Script("/old", {MovedTo(301, target.Url("/page"))});
    const PageJudgement judgement = Check(Entry(listed.WideUrl("/old")), WithPublicLoopback());
    EXPECT_EQ(judgement.status, kOk);
    EXPECT_EQ(judgement.evidence.finalUrl, target.Url("/page"));
}

// Names the proxy where libcurl and the fetcher look for one, for the life
// of the object.
class ProxyVariable {
public:
    explicit ProxyVariable(const std::string& url) {
        ::setenv("http_proxy", url.c_str(), 1); // NOLINT(concurrency-mt-unsafe): no thread yet
    }
    ~ProxyVariable() { ::unsetenv("http_proxy"); } // NOLINT(concurrency-mt-unsafe)
    ProxyVariable(const ProxyVariable&) = delete;
    ProxyVariable& operator=(const ProxyVariable&) = delete;
};

// Each row: the addresses the test calls internal, where the proxy
// (127.0.0.1) is too in some, and where a page on 127.0.0.2, public,
// redirects to. Only the address each hop goes to may decide; the proxy's
// is the user's choice.
struct ProxyCase {
    const char* name;
    std::set<std::string> internal;
    const char* target;
    TransferEnding ending;
};

void PrintTo(const ProxyCase& c, std::ostream* os) {
    *os << c.name;
}

class RedirectsThroughAProxy : public testing::TestWithParam<ProxyCase> {};

TEST_P(RedirectsThroughAProxy, AreJudgedByWhereTheyLead) {
    ForwardProxy proxy;
    ScriptedServer target(GetParam().target);
    target.Script("/admin", {{200, kLinkPage}});
    ScriptedServer listed("127.0.0.2");
    listed.Script("/page", {MovedTo(302, target.Url("/admin"))});
    FetchLimits limits;
    limits.isInternal = [internal = GetParam().internal](const std::string& address) {
        return internal.contains(address);
    };
    const ProxyVariable variable(proxy.Url());

    const PageJudgement judgement = Check(Entry(listed.WideUrl("/page")), limits);
    EXPECT_EQ(judgement.evidence.transfer, GetParam().ending);
    const bool refused = GetParam().ending == TransferEnding::RefusedAddress;
    EXPECT_EQ(target.Requests().empty(), refused);
    const std::vector<std::string> asked = proxy.Targets();
    ASSERT_FALSE(asked.empty()) << "the requests went past the proxy";
    EXPECT_EQ(asked.front(), "127.0.0.2:" + std::to_string(listed.Port()));
    EXPECT_EQ(asked.size(), refused ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectsThroughAProxy,
    testing::Values(
        ProxyCase{"into_the_network", {"127.0.0.3"}, "127.0.0.3", TransferEnding::RefusedAddress},
        ProxyCase{"into_the_network_past_a_proxy_there",
                  {"127.0.0.1", "127.0.0.3"},
                  "127.0.0.3",
                  TransferEnding::RefusedAddress},
        ProxyCase{"on_the_internet_past_a_proxy_in_the_network",
                  {"127.0.0.1", "127.0.0.3"},
                  "127.0.0.4",
                  TransferEnding::Complete}),
    [](const testing::TestParamInfo<ProxyCase>& row) { return std::string(row.param.name); });

// The proxy connects to the address the fetcher checked, not to whatever the
// name gives when the proxy looks it up.
TEST(EntryCheck, AProxyIsAskedForTheAddressThatWasChecked) {
    ForwardProxy proxy;
    ScriptedServer site("127.0.0.2");
    site.Script("/page", {{200, kLinkPage}});
    FetchLimits limits;
    limits.resolve = [](const std::string&) { return std::vector<std::string>{"127.0.0.2"}; };
    const ProxyVariable variable(proxy.Url());
    PageFetcher fetcher(limits);

    const std::string port = std::to_string(site.Port());
    const FetchResult page = fetcher.Download(L"http://site.example:" +
                                              std::wstring(port.begin(), port.end()) + L"/page");
    EXPECT_EQ(page.ending, TransferEnding::Complete);
    EXPECT_EQ(proxy.Targets(), std::vector<std::string>{"127.0.0.2:" + port});
}

// A name whose owner moves it under a running check: the public loopback
// address at the first lookup, an internal one from then on.
struct MovingName {
    std::shared_ptr<std::atomic<int>> lookups = std::make_shared<std::atomic<int>>(0);
    std::vector<std::string> operator()(const std::string&) const {
        return {(*lookups)++ == 0 ? "127.0.0.1" : "127.0.0.2"};
    }
};

// Each row: what the page of a public site answers, the verdict before, and
// how the download the verdict rests on ended. Whatever the check fetches
// after the page must not follow the name to the internal address.
struct LaterDownloadCase {
    const char* name;
    std::vector<Answer> page;
    LinkStatus before;
    TransferEnding ending;
};

void PrintTo(const LaterDownloadCase& c, std::ostream* os) {
    *os << c.name;
}

class LaterDownloadsOfACheck : public testing::TestWithParam<LaterDownloadCase> {};

TEST_P(LaterDownloadsOfACheck, StayOffTheUsersNetworkWhenTheNameMoves) {
    ScriptedServer outside;
    outside.Script("/page", GetParam().page);
    outside.Script("/robots.txt", {{200, "User-agent: *\nDisallow:\n"}});
    ScriptedServer inside("127.0.0.2", outside.Port());
    inside.Script("/page", {{200, kLinkPage}});
    inside.Script("/robots.txt", {{200, "User-agent: *\nDisallow: /\n"}});
    FetchLimits limits = WithPublicLoopback();
    limits.resolve = MovingName{};
    PageFetcher fetcher(limits);
    CPageRenderer renderer(RenderSettings{}); // never started: no render is asked for
    RobotsTxtCache robots;
    LinkRecord entry = Entry(L"http://moving.example:" + std::to_wstring(outside.Port()) + L"/page",
                             GetParam().before);

    ASSERT_TRUE(CheckOneEntry(fetcher, entry, kQuickPace, RenderMode::Never, renderer, robots));
    EXPECT_TRUE(inside.Requests().empty()) << "nothing may reach the internal address";
    ASSERT_TRUE(entry.evidence.has_value());
    EXPECT_EQ(entry.evidence->transfer, GetParam().ending);
    EXPECT_FALSE(outside.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LaterDownloadsOfACheck,
                         testing::Values(LaterDownloadCase{"robots_txt",
                                                           {{200, kLinkPage}},
                                                           LinkStatus::Unchecked,
                                                           TransferEnding::Complete},
                                         LaterDownloadCase{"confirmation_of_a_loss",
                                                           {{200, kGonePage}},
                                                           LinkStatus::Ok,
                                                           TransferEnding::RefusedAddress},
                                         LaterDownloadCase{"second_request_after_a_429",
                                                           {Refusal(429, "0")},
                                                           LinkStatus::Unchecked,
                                                           TransferEnding::RefusedAddress}),
                         [](const testing::TestParamInfo<LaterDownloadCase>& row) {
                             return std::string(row.param.name);
                         });

struct AddressCase {
    const char* name;
    const char* address;
    bool internal;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class InternalAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(InternalAddresses, AreToldFromPublicOnes) {
    EXPECT_EQ(IsInternalAddress(GetParam().address), GetParam().internal) << GetParam().address;
}

// The edges of each internal space, with the public address just outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, InternalAddresses,
    testing::Values(AddressCase{"loopback", "127.0.0.1", true},
                    AddressCase{"loopback_end", "127.255.0.9", true},
                    AddressCase{"private_10", "10.1.2.3", true},
                    AddressCase{"private_172_start", "172.16.0.1", true},
                    AddressCase{"private_172_end", "172.31.255.255", true},
                    AddressCase{"after_private_172", "172.32.0.1", false},
                    AddressCase{"before_private_172", "172.15.0.1", false},
                    AddressCase{"private_192", "192.168.1.1", true},
                    AddressCase{"after_private_192", "192.169.1.1", false},
                    AddressCase{"link_local_metadata", "169.254.169.254", true},
                    AddressCase{"this_network", "0.0.0.0", true},
                    AddressCase{"this_network_end", "0.255.255.255", true},
                    AddressCase{"carrier_nat_start", "100.64.0.1", true},
                    AddressCase{"carrier_nat_end", "100.127.255.254", true},
                    AddressCase{"before_carrier_nat", "100.63.255.255", false},
                    AddressCase{"after_carrier_nat", "100.128.0.1", false},
                    AddressCase{"benchmarking_start", "198.18.0.1", true},
                    AddressCase{"benchmarking_end", "198.19.255.255", true},
                    AddressCase{"before_benchmarking", "198.17.255.255", false},
                    AddressCase{"after_benchmarking", "198.20.0.1", false},
                    AddressCase{"multicast_start", "224.0.0.1", true},
                    AddressCase{"multicast_end", "239.255.255.255", true},
                    AddressCase{"before_multicast", "223.255.255.255", false},
                    AddressCase{"public_dns", "8.8.8.8", false},
                    AddressCase{"public_site", "93.184.216.34", false},
                    AddressCase{"v6_loopback", "::1", true},
                    AddressCase{"v6_unspecified", "::", true},
                    AddressCase{"v6_link_local", "fe80::1", true},
                    AddressCase{"v6_link_local_end", "febf::1", true},
                    AddressCase{"v6_site_local", "fec0::1", true},
                    AddressCase{"v6_site_local_end", "feff::1", true},
                    AddressCase{"v6_unique_local", "fd12:3456::1", true},
                    AddressCase{"v6_unique_local_start", "fc00::1", true},
                    AddressCase{"before_v6_unique_local", "fbff::1", false},
                    AddressCase{"v6_multicast", "ff02::1", true},
                    AddressCase{"v6_public", "2606:4700::6810:84e5", false},
                    AddressCase{"mapped_private", "::ffff:192.168.0.1", true},
                    AddressCase{"mapped_carrier_nat", "::ffff:100.64.0.1", true},
                    AddressCase{"mapped_public", "::ffff:8.8.8.8", false},
                    AddressCase{"compatible_loopback", "::127.0.0.1", true},
                    AddressCase{"nat64_loopback", "64:ff9b::127.0.0.1", true},
                    AddressCase{"nat64_private", "64:ff9b::a00:1", true},
                    AddressCase{"nat64_public", "64:ff9b::808:808", false},
                    AddressCase{"6to4_loopback", "2002:7f00:1::1", true},
                    AddressCase{"6to4_link_local", "2002:a9fe:a9fe::", true},
                    AddressCase{"6to4_public", "2002:808:808::1", false},
                    AddressCase{"not_an_address", "not an address", true},
                    AddressCase{"empty", "", true}, AddressCase{"name", "localhost", true}),
    [](const testing::TestParamInfo<AddressCase>& row) { return std::string(row.param.name); });

struct RetryAfterCase {
    const char* name;
    const char* value;
    std::optional<std::int64_t> seconds;
};

class RetryAfterValues : public testing::TestWithParam<RetryAfterCase> {};

TEST_P(RetryAfterValues, GiveTheWaitInSeconds) {
    // 2015-10-21 07:28:00 UTC
    constexpr std::int64_t kNow = 1445412480;
    EXPECT_EQ(RetryAfterSeconds(GetParam().value, kNow), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryAfterValues,
    testing::Values(RetryAfterCase{"seconds", "120", 120}, RetryAfterCase{"zero", "0", 0},
                    RetryAfterCase{"imf_date", "Wed, 21 Oct 2015 07:28:30 GMT", 30},
                    RetryAfterCase{"rfc850_date", "Wednesday, 21-Oct-15 07:29:00 GMT", 60},
                    RetryAfterCase{"asctime_date", "Wed Oct 21 07:28:10 2015", 10},
                    RetryAfterCase{"date_gone_by", "Tue, 20 Oct 2015 07:28:00 GMT", 0},
                    RetryAfterCase{"huge_number", "99999999999999999999", 999'999'999'999},
                    RetryAfterCase{"negative", "-5", std::nullopt},
                    RetryAfterCase{"empty", "", std::nullopt},
                    RetryAfterCase{"words", "soon", std::nullopt}),
    [](const testing::TestParamInfo<RetryAfterCase>& row) { return std::string(row.param.name); });

// A rate-limited host waits while the others are checked, and gets no other
// request until its entry asked again.
TEST(ListCheckerRateLimit, OtherHostsGoOnAndTheRefusingHostWaits) {
    ScriptedServer slow;
    slow.Script("/a1", {Refusal(429, "1"), kLinked});
    for (const char* path : {"/a2", "/a3", "/a4"})
        slow.Script(path, {kLinked});
    ScriptedServer fast("127.0.0.2");
    std::vector<LinkRecord> entries = {Entry(slow.WideUrl("/a1"))};
    for (int i = 0; i < 6; ++i) {
        const std::string path = "/b" + std::to_string(i);
        fast.Script(path, {kLinked});
        entries.push_back(Entry(fast.WideUrl(path)));
    }
    for (const char* path : {"/a2", "/a3", "/a4"})
        entries.push_back(Entry(slow.WideUrl(path)));

    class Verdicts final : public IListCheckObserver {
    public:
        void EntryFinished(std::size_t, const LinkRecord&, std::size_t) override {}
        void EntryReady(std::size_t, const LinkRecord& entry) override {
            statuses.push_back(entry.status);
        }
        std::vector<LinkStatus> statuses;
    } observer;
    ListCheckSettings settings;
    settings.jobs = 4;
    settings.perHost = 2;
    // The refusing host waits the shortest retry wait: 1.2 s.
    settings.pace = CheckPace{.second = 20ms};
    CListChecker checker(entries, settings, observer);
    checker.Start();
    ASSERT_TRUE(checker.WaitFor(60s));
    EXPECT_EQ(observer.statuses, std::vector<LinkStatus>(entries.size(), kOk));

    // Other entries of the refusing host may have been asked for before its
    // refusal came back; none may be asked for after it until the retry.
    const std::vector<Seen> a = slow.Requests();
    const auto isA1 = [](const Seen& seen) { return seen.path == "/a1"; };
    const auto refused = std::ranges::find_if(a, isA1);
    ASSERT_NE(refused, a.end());
    const auto retry = std::find_if(refused + 1, a.end(), isA1);
    ASSERT_NE(retry, a.end());
    EXPECT_GE(retry->when - refused->when, 900ms);
    for (auto it = refused + 1; it != retry; ++it)
        EXPECT_LT(it->when - refused->when, 300ms) << it->path << " asked during the wait";
    for (const Seen& b : fast.Requests())
        EXPECT_LT(b.when, retry->when) << b.path << " waited for the refusing host";
}

} // namespace

namespace {

// Tells a test when the worker announced a check.
class CheckCounter final : public ILinkObserver {
public:
    void LinkChecked(const LinkRecord&) override {
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();
    }
    bool WaitFor(int count, std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Holds NowSeconds still for a test, at a time the test moves on.
class FixedClock {
public:
    explicit FixedClock(std::int64_t now) : m_now(now) { SetNowForTesting(now); }
    ~FixedClock() { SetNowForTesting(std::nullopt); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    std::int64_t Now() const { return m_now; }
    void Set(std::int64_t now) {
        m_now = now;
        SetNowForTesting(now);
    }

private:
    std::int64_t m_now;
};

// Tells a test when the worker, idle after a check, next has an entry due.
class RetrySchedule final : public ILinkObserver {
public:
    void LinkChecked(const LinkRecord&) override {
        {
            std::lock_guard lock(m_mutex);
            ++m_checks;
            m_nextDue.reset();
        }
        m_changed.notify_all();
    }
    void Idle(std::int64_t nextDue) override {
        {
            std::lock_guard lock(m_mutex);
            m_nextDue = nextDue;
        }
        m_changed.notify_all();
    }
    // When the next entry is due once the worker has made count checks and
    // gone idle; none when it did not get there within limit.
    std::optional<std::int64_t> NextDueAfter(int count, std::chrono::seconds limit) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, limit, [&] { return m_checks == count && m_nextDue; });
        return m_checks == count ? m_nextDue : std::nullopt;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_checks = 0;
    std::optional<std::int64_t> m_nextDue;
};

// The pace of the window's worker, which asks a refusing server again from
// its schedule rather than within the check.
CheckPace WorkerPace() {
    CheckPace pace = kQuickPace;
    pace.longestRetrySeconds = 0;
    return pace;
}

// Wakes a worker that sleeps until its next entry is due, after the test
// moved the clock: an update does.
void Wake(CLinkManager& registry, std::int32_t id) {
    registry.UpdateLink(registry.GetLink(id));
}

constexpr std::int64_t kStart = 1'800'000'000;

// The window's worker asks a server that turned it away again once the wait
// it named has passed, not an interval (here twelve hours) later.
TEST(WorkerRateLimit, AsksAgainWhenTheNamedWaitHasPassed) {
    ScriptedServer server;
    server.Script("/page", {Refusal(429, "90"), kLinked});
    FixedClock clock(kStart);
    CLinkManager registry({}, WorkerPace());
    RetrySchedule schedule;
    registry.SetObserver(&schedule);
    const std::int32_t id = registry.AddLink(Entry(server.WideUrl("/page")));
    registry.Start();
    const std::optional<std::int64_t> retry = schedule.NextDueAfter(1, 10s);
    ASSERT_TRUE(retry);
    EXPECT_EQ(*retry, kStart + 90);
    const LinkRecord blocked = registry.GetLink(id);
    EXPECT_EQ(blocked.status, kHttpError);
    ASSERT_TRUE(blocked.evidence);
    EXPECT_EQ(blocked.evidence->blocked, Block::RateLimited);
    EXPECT_EQ(blocked.evidence->retryAfter, 90);
    clock.Set(*retry);
    Wake(registry, id);
    ASSERT_TRUE(schedule.NextDueAfter(2, 10s));
    EXPECT_EQ(registry.GetLink(id).status, kOk);
    registry.Stop();
    registry.SetObserver(nullptr);
}

// Refresh is the user asking for a check now: a server that refused the
// last one does not put it off.
TEST(WorkerRateLimit, RefreshChecksARefusedEntryAtOnce) {
    ScriptedServer server;
    server.Script("/page", {Refusal(429, "3600"), kLinked});
    FixedClock clock(kStart);
    CLinkManager registry({}, WorkerPace());
    RetrySchedule schedule;
    registry.SetObserver(&schedule);
    const std::int32_t id = registry.AddLink(Entry(server.WideUrl("/page")));
    registry.Start();
    ASSERT_EQ(schedule.NextDueAfter(1, 10s), kStart + 3600);
    registry.RefreshLink(id);
    ASSERT_TRUE(schedule.NextDueAfter(2, 10s));
    EXPECT_EQ(registry.GetLink(id).status, kOk);
    registry.Stop();
    registry.SetObserver(nullptr);
}

// Each row: what the server answers, request after request, the entry's
// interval, and the waits that follow. The window's worker waits, after
// each check, the seconds in window before the next one; a check of the
// command waits command seconds before it asks again, makes fetches
// downloads and ends rate-limited or not.
struct RetryCase {
    const char* name;
    std::vector<Answer> answers;
    std::int32_t intervalHours;
    std::vector<std::int64_t> window;
    std::int64_t command;
    int fetches;
    bool rateLimited;
};

void PrintTo(const RetryCase& c, std::ostream* os) {
    *os << c.name;
}

class RetryWaits : public testing::TestWithParam<RetryCase> {};

TEST_P(RetryWaits, SpaceTheWindowsChecks) {
    const RetryCase& c = GetParam();
    ScriptedServer server;
    server.Script("/page", c.answers);
    FixedClock clock(kStart);
    CLinkManager registry({}, WorkerPace());
    RetrySchedule schedule;
    registry.SetObserver(&schedule);
    LinkRecord entry = Entry(server.WideUrl("/page"));
    entry.intervalHours = c.intervalHours;
    const std::int32_t id = registry.AddLink(entry);
    registry.Start();
    std::vector<std::int64_t> waits;
    for (int check = 1; check <= static_cast<int>(c.window.size()); ++check) {
        const std::optional<std::int64_t> next = schedule.NextDueAfter(check, 10s);
        ASSERT_TRUE(next) << "no idle worker after check " << check;
        waits.push_back(*next - clock.Now());
        if (check == static_cast<int>(c.window.size()))
            break;
        clock.Set(*next);
        Wake(registry, id);
    }
    registry.Stop();
    registry.SetObserver(nullptr);
    EXPECT_EQ(waits, c.window);
    const std::vector<Seen> requests = server.Requests();
    EXPECT_EQ(std::ranges::count(requests, std::string("/page"), &Seen::path),
              static_cast<std::ptrdiff_t>(c.window.size()));
}

TEST_P(RetryWaits, SpaceTheCommandsRequests) {
    const RetryCase& c = GetParam();
    ScriptedServer server;
    server.Script("/page", c.answers);
    PageFetcher fetcher;
    // A second of waiting lasts a millisecond.
    const EntryFetch fetch = FetchPatiently(fetcher, server.WideUrl("/page"), {.second = 1ms});
    EXPECT_EQ(fetch.waited, c.command);
    EXPECT_EQ(fetch.fetches, c.fetches);
    EXPECT_EQ(fetch.rateLimited, c.rateLimited);
    EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(c.fetches));
}

const Answer kNoWait = Refusal(429, "0");

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryWaits,
    testing::Values(
        RetryCase{"asks_for_no_wait", {kNoWait}, 12, {60}, 60, 2, true},
        RetryCase{"asks_for_five_seconds", {Refusal(429, "5")}, 12, {60}, 60, 2, true},
        RetryCase{"asks_for_an_hour", {Refusal(429, "3600")}, 12, {3600}, 0, 1, true},
        RetryCase{"names_no_wait", {Refusal(429, "")}, 12, {60}, 60, 2, true},
        RetryCase{"unavailable_for_no_time", {Refusal(503, "0")}, 12, {60}, 60, 2, true},
        RetryCase{
            "asks_for_longer_than_the_interval", {Refusal(429, "999999")}, 1, {3600}, 0, 1, true},
        RetryCase{"refusals_back_off_up_to_the_interval",
                  {kNoWait},
                  1,
                  {60, 120, 240, 480, 960, 1920, 3600, 3600},
                  60,
                  2,
                  true},
        RetryCase{"interval_of_no_hours", {kNoWait}, 0, {60, 60, 60}, 60, 2, true},
        RetryCase{"an_answer_ends_the_count",
                  {kNoWait, kNoWait, kLinked, kNoWait},
                  1,
                  {60, 120, 3601, 60},
                  60,
                  2,
                  true},
        RetryCase{"refused_then_answered", {kNoWait, kLinked}, 12, {60, 43201}, 60, 2, false}),
    [](const testing::TestParamInfo<RetryCase>& row) { return std::string(row.param.name); });

// Each row: what a server named, how many refusals in a row, the ceiling
// and the wait.
struct RetryRuleCase {
    const char* name;
    std::optional<std::int64_t> named;
    int refusals;
    std::int64_t longest;
    std::int64_t wait;
};

class RetryRule : public testing::TestWithParam<RetryRuleCase> {};

TEST_P(RetryRule, KeepsTheWaitBetweenAMinuteAndTheCeiling) {
    const RetryRuleCase& c = GetParam();
    EXPECT_EQ(RetryWaitSeconds(c.named, c.refusals, c.longest), c.wait);
}

constexpr std::int64_t kNoCeiling = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryRule,
    testing::Values(RetryRuleCase{"named_wait_longer_than_the_backoff", 300, 2, 3600, 300},
                    RetryRuleCase{"ceiling_below_a_minute", std::nullopt, 3, 0, 60},
                    RetryRuleCase{"endless_refusals_without_a_ceiling", std::nullopt, 1000,
                                  kNoCeiling, kNoCeiling},
                    RetryRuleCase{"endless_refusals_under_the_largest_interval", 0, 1000,
                                  4'294'963'696, 4'294'963'696}),
    [](const testing::TestParamInfo<RetryRuleCase>& row) { return std::string(row.param.name); });

// The worker judges a loss against the last verdict on the link, so a glitch
// after an outage still gets its second look.
TEST(WorkerLoss, AGlitchAfterAnOutageIsLookedAtTwice) {
    ScriptedServer server;
    server.Script("/page", {kLinked, {500, "<p>down</p>"}, {200, ""}, kLinked});
    CLinkManager registry({}, kQuickPace);
    CheckCounter checks;
    registry.SetObserver(&checks);
    const std::int32_t id = registry.AddLink(Entry(server.WideUrl("/page")));
    registry.Start();
    for (int check = 1; check <= 3; ++check) {
        ASSERT_TRUE(checks.WaitFor(check, 10s));
        if (check < 3)
            registry.RefreshLink(id);
    }
    const LinkRecord entry = registry.GetLink(id);
    EXPECT_EQ(entry.status, kOk);
    ASSERT_TRUE(entry.evidence);
    EXPECT_EQ(entry.evidence->fetches, 2);
    // Besides the page, only its site's robots.txt was asked for, once.
    const auto requests = server.Requests();
    EXPECT_EQ(std::ranges::count(requests, std::string("/page"), &Seen::path), 4);
    registry.Stop();
    registry.SetObserver(nullptr);
}

// A verdict an earlier run found is what the first check here is judged
// against: a loss found at once still gets its second look.
TEST(WorkerLoss, ALossAtTheFirstCheckAfterAStartIsLookedAtTwice) {
    ScriptedServer server;
    server.Script("/page", {{200, ""}, kLinked});
    CLinkManager registry({}, kQuickPace);
    CheckCounter checks;
    registry.SetObserver(&checks);
    const LinkRecord entry = Entry(server.WideUrl("/page"));
    const std::int32_t id = registry.AddLink(entry);
    LinkRecord earlier = entry;
    earlier.status = kOk;
    registry.RememberEarlierVerdicts({earlier});
    registry.Start();
    ASSERT_TRUE(checks.WaitFor(1, 10s));
    const LinkRecord checked = registry.GetLink(id);
    EXPECT_EQ(checked.status, kOk);
    ASSERT_TRUE(checked.evidence);
    EXPECT_EQ(checked.evidence->fetches, 2);
    registry.Stop();
    registry.SetObserver(nullptr);
}

} // namespace
