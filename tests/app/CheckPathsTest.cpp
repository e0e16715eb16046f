// The two ways a page is checked, the single check (veltrane-check --site)
// and the list checker (veltrane-check's list runs, the window's worker),
// each primed from the history as its program primes it, must give the
// same verdict and the same evidence for the same page and history.

#include "app/CommandHistory.h"
#include "core/TextConversion.h"
#include "engine/EntryCheck.h"
#include "engine/ILinkObserver.h"
#include "engine/IListCheckObserver.h"
#include "engine/LinkManager.h"
#include "engine/ListChecker.h"
#include "engine/PageFetcher.h"
#include "engine/PageRenderer.h"
#include "engine/RobotsTxtCache.h"
#include "storage/VerdictHistory.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ResultValue.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestChecks.h"
#include "tests/support/TestRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kLinkPage = R"(<a href="https://mysite.example/">us</a>)";
const std::string kGonePage = R"(<a href="https://other.example/">them</a>)";
// Writes the link only when its script runs.
const std::string kScriptPage = R"(<html><body><p id=p></p><script>
document.getElementById('p').innerHTML = '<a href="https://mysite.example/">us</a>';
</script></body></html>)";

struct Answer {
    int status = 200;
    std::string body;
    std::multimap<std::string, std::string> headers = {};
};

// A loopback server whose paths answer from a script: each request takes
// the next answer of its path, the last one over and over; a path without
// one is not found.
class ScriptedServer {
public:
    explicit ScriptedServer(std::map<std::string, std::vector<Answer>> scripts)
        : m_scripts(std::move(scripts)) {
        m_server.server().Get(".*",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  const Answer answer = Next(request.path);
                                  response.status = answer.status;
                                  for (const auto& [name, value] : answer.headers)
                                      response.set_header(name, value);
                                  response.set_content(answer.body, "text/html");
                              });
        m_server.Start();
    }

    std::wstring WideUrl(const std::string& path) const { return m_server.WideUrl(path); }
    std::string Url(const std::string& path) const { return m_server.Url(path); }
    int RequestsFor(const std::string& path) const {
        const std::lock_guard lock(m_mutex);
        const auto it = m_requests.find(path);
        return it == m_requests.end() ? 0 : it->second;
    }

private:
    Answer Next(const std::string& path) {
        const std::lock_guard lock(m_mutex);
        ++m_requests[path];
        std::vector<Answer>& script = m_scripts[path];
        if (script.empty())
            return {404, "<p>no such page</p>"};
        Answer answer = script.front();
        if (script.size() > 1)
            script.erase(script.begin());
        return answer;
    }

    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<Answer>> m_scripts;
    std::map<std::string, int> m_requests;
    LoopbackServer m_server;
};

// What the table compares between the paths.
struct Outcome {
    LinkStatus status = LinkStatus::Unchecked;
    int fetches = 0;
    std::vector<std::string> redirects = {}; // where each went, as the server's paths
    Block blocked = Block::None;
    RobotsTxtAnswer robotsTxt = RobotsTxtAnswer::Unknown;
    bool rendered = false;
    int pageRequests = 0; // what the server saw of the page checked

    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "{status " << static_cast<int>(o.status) << ", fetches " << o.fetches << ", redirects "
        << testing::PrintToString(o.redirects) << ", blocked " << static_cast<int>(o.blocked)
        << ", robots.txt " << static_cast<int>(o.robotsTxt) << ", rendered " << o.rendered
        << ", page requests " << o.pageRequests << "}";
}

// Each row: what the server answers at each path, the verdicts the history
// holds for the entry (oldest first), the status the list file gives it,
// where its check starts, whether a browser renders pages with scripts, and
// what every path must make of it.
struct PathCase {
    const char* name;
    std::map<std::string, std::vector<Answer>> answers;
    std::vector<LinkStatus> history;
    LinkStatus listed;
    std::string start;
    bool render;
    Outcome expected;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr CheckPace kQuickPace{.second = 20ms, .confirmationPause = 10ms};
constexpr LinkStatus kOk = LinkStatus::Ok;
constexpr LinkStatus kNotFound = LinkStatus::NotFound;
const std::string kLink = "mysite.example";

RenderSettings Rendering(bool render) {
    RenderSettings settings;
    settings.mode = render ? RenderMode::Auto : RenderMode::Never;
    settings.allowNoSandbox = true; // tests may run as root, where the sandbox cannot start
    return settings;
}

class CheckPaths : public testing::TestWithParam<PathCase> {
protected:
    void SetUp() override {
        if (GetParam().render && CPageRenderer::FindBrowser("").empty())
            GTEST_SKIP() << "no chromium-headless-shell or chromium on PATH";
    }

    // The history both paths read, as the earlier runs left it.
    std::filesystem::path HistoryOf(const std::wstring& site, const char* name) const {
        const std::filesystem::path file = m_home.root() / name;
        CVerdictHistory history(file);
        std::int64_t time = 100;
        for (const LinkStatus status : GetParam().history)
            EXPECT_TRUE(history.Record({TestCheck(
                {.site = ToUtf8(site), .link = kLink, .time = time++, .status = status})}));
        return file;
    }

    LinkRecord Listed(const ScriptedServer& server) const {
        return TestEntry({.id = 1,
                          .site = server.WideUrl(GetParam().start),
                          .link = std::wstring(kLink.begin(), kLink.end()),
                          .status = GetParam().listed});
    }

    Outcome OutcomeOf(const ScriptedServer& server, const LinkRecord& entry) const {
        Outcome outcome;
        outcome.status = entry.status;
        outcome.pageRequests = server.RequestsFor(GetParam().start);
        if (!entry.evidence) {
            ADD_FAILURE() << "no evidence";
            return outcome;
        }
        const CheckEvidence& evidence = *entry.evidence;
        outcome.fetches = evidence.fetches;
        for (const Redirect& redirect : evidence.redirects)
            outcome.redirects.push_back(redirect.location.substr(server.Url("").size()));
        outcome.blocked = evidence.blocked;
        outcome.robotsTxt = evidence.robotsTxt;
        outcome.rendered = evidence.rendered;
        return outcome;
    }

    // veltrane-check --site: the entry primed by the command's history,
    // then the single check.
    Outcome SingleCheck() const {
        ScriptedServer server(GetParam().answers);
        LinkRecord entry = Listed(server);
        std::ostringstream err;
        CCommandHistory history(err, false, true, HistoryOf(entry.siteUrl, "command.sqlite"), {});
        std::vector<LinkRecord> primed = {entry};
        history.Prime(primed);
        entry = primed.front();
        PageFetcher fetcher;
        CPageRenderer renderer(Rendering(GetParam().render));
        RobotsTxtCache robots;
        EXPECT_TRUE(CheckOneEntry(fetcher, entry, kQuickPace, Rendering(GetParam().render).mode,
                                  renderer, robots));
        renderer.Close();
        EXPECT_EQ(err.str(), "");
        return OutcomeOf(server, entry);
    }

    // A list run of veltrane-check: the entries primed by the command's
    // history, then the list checker.
    Outcome CommandsListRun() const {
        ScriptedServer server(GetParam().answers);
        std::vector<LinkRecord> entries = {Listed(server)};
        std::ostringstream err;
        CCommandHistory history(err, false, true, HistoryOf(entries[0].siteUrl, "list.sqlite"), {});
        history.Prime(entries);
        class Ready final : public IListCheckObserver {
        public:
            void EntryFinished(std::size_t, const LinkRecord&, std::size_t) override {}
            void EntryReady(std::size_t, const LinkRecord& entry) override { checked = entry; }
            LinkRecord checked;
        } ready;
        ListCheckSettings settings;
        settings.pace = kQuickPace;
        settings.render = Rendering(GetParam().render);
        CListChecker checker(entries, settings, ready);
        checker.Start();
        EXPECT_TRUE(checker.WaitFor(60s)) << "the list checker did not finish";
        checker.Stop();
        EXPECT_EQ(err.str(), "");
        return OutcomeOf(server, ready.checked);
    }

    // The window: the registry told the verdicts the window reads from the
    // history at start-up, then its worker's round, a list checker.
    Outcome WindowsRound() const {
        ScriptedServer server(GetParam().answers);
        const LinkRecord entry = Listed(server);
        CVerdictHistory history(HistoryOf(entry.siteUrl, "window.sqlite"));
        std::vector<LinkRecord> earlier;
        for (const RecordedCheck& check : ValueOf(history.LatestOnLink()))
            earlier.push_back(TestEntry({.site = FromUtf8(check.site),
                                         .link = FromUtf8(check.link),
                                         .status = check.status}));
        CLinkManager registry({}, kQuickPace, Rendering(GetParam().render));
        Checked checked;
        registry.SetObserver(&checked);
        registry.AddLink(entry);
        registry.RememberEarlierVerdicts(earlier);
        registry.Start();
        const bool done = checked.Wait(60s);
        registry.Stop();
        registry.SetObserver(nullptr);
        EXPECT_TRUE(done) << "the worker checked nothing";
        return OutcomeOf(server, registry.GetLink(entry.id));
    }

private:
    // Tells the test when the worker has announced a check.
    class Checked final : public ILinkObserver {
    public:
        void LinkChecked(const LinkRecord&) override {
            {
                std::lock_guard lock(m_mutex);
                m_checked = true;
            }
            m_changed.notify_all();
        }
        bool Wait(std::chrono::seconds limit) {
            std::unique_lock lock(m_mutex);
            return m_changed.wait_for(lock, limit, [this] { return m_checked; });
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_checked = false;
    };

    TempHome m_home;
};

TEST_P(CheckPaths, GiveTheSameVerdictAndEvidence) {
    const Outcome single = SingleCheck();
    EXPECT_EQ(single, GetParam().expected) << "the single check";
    const Outcome list = CommandsListRun();
    EXPECT_EQ(list, GetParam().expected) << "the command's list run";
    const Outcome round = WindowsRound();
    EXPECT_EQ(round, GetParam().expected) << "the window's round";
}

const Answer kLinked{200, kLinkPage};
const Answer kGone{200, kGonePage};
const Answer kOpenRobotsTxt{200, "User-agent: *\nDisallow:\n"};

Outcome Expected(LinkStatus status, int fetches, Outcome rest = {}) {
    rest.status = status;
    rest.fetches = fetches;
    rest.pageRequests = rest.pageRequests ? rest.pageRequests : fetches;
    if (rest.robotsTxt == RobotsTxtAnswer::Unknown)
        rest.robotsTxt = RobotsTxtAnswer::Allowed;
    return rest;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckPaths,
    testing::Values(PathCase{"loss_is_fetched_twice",
                             {{"/page", {kGone}}, {"/robots.txt", {kOpenRobotsTxt}}},
                             {kOk},
                             kOk,
                             "/page",
                             false,
                             Expected(kNotFound, 2)},
                    PathCase{"glitch_is_looked_at_again_through_a_redirect",
                             {{"/old", {{301, "<p>moved</p>", {{"Location", "/page"}}}}},
                              {"/page", {{200, ""}, kLinked}},
                              {"/robots.txt", {kOpenRobotsTxt}}},
                             {kOk},
                             kOk,
                             "/old",
                             false,
                             Expected(kOk, 2, {.redirects = {"/page"}})},
                    PathCase{"first_check_is_fetched_once",
                             {{"/page", {kGone}}, {"/robots.txt", {kOpenRobotsTxt}}},
                             {},
                             LinkStatus::Unchecked,
                             "/page",
                             false,
                             Expected(kNotFound, 1)},
                    PathCase{"loss_after_an_outage_is_fetched_twice",
                             {{"/page", {kGone}}, {"/robots.txt", {kOpenRobotsTxt}}},
                             {kOk, LinkStatus::ServerError},
                             LinkStatus::ServerError,
                             "/page",
                             false,
                             Expected(kNotFound, 2)},
                    PathCase{
                        "rate_limit_waited_out",
                        {{"/page", {{429, "<p>slow down</p>", {{"Retry-After", "1"}}}, kLinked}},
                         {"/robots.txt", {kOpenRobotsTxt}}},
                        {kOk},
                        kOk,
                        "/page",
                        false,
                        Expected(kOk, 2)},
                    PathCase{"rate_limit_longer_than_a_check_waits",
                             {{"/page", {{429, "<p>slow down</p>", {{"Retry-After", "3600"}}}}},
                              {"/robots.txt", {kOpenRobotsTxt}}},
                             {kOk},
                             kOk,
                             "/page",
                             false,
                             Expected(LinkStatus::HttpError, 1, {.blocked = Block::RateLimited})},
                    PathCase{"robots_txt_disallows_the_page",
                             {{"/page", {kLinked}},
                              {"/robots.txt", {{200, "User-agent: *\nDisallow: /page\n"}}}},
                             {kOk},
                             kOk,
                             "/page",
                             false,
                             Expected(kOk, 1, {.robotsTxt = RobotsTxtAnswer::Disallowed})},
                    PathCase{"page_written_by_its_script_is_rendered",
                             {{"/page", {{200, kScriptPage}}}, {"/robots.txt", {kOpenRobotsTxt}}},
                             {},
                             LinkStatus::Unchecked,
                             "/page",
                             true,
                             // The browser asks for the page once more.
                             Expected(kOk, 1, {.rendered = true, .pageRequests = 2})}),
    [](const testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

} // namespace
