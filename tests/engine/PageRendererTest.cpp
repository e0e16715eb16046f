#include "engine/PageRenderer.h"
#include "engine/LinkManager.h"
#include "engine/ListChecker.h"
#include "engine/RenderJudgement.h"
#include "tests/support/BrowserProcesses.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NeverLoadingPage.h"
#include "tests/support/RawTcpServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Inserts an anchor at once and another after two seconds of script time.
constexpr char kScriptPage[] = R"(<html><body><script>
document.body.appendChild(Object.assign(document.createElement('a'), {href: 'http://first.example/'}));
setTimeout(() => document.body.appendChild(
    Object.assign(document.createElement('a'), {href: 'http://late.example/'})), 2000);
</script></body></html>)";

// Writes the link, with text in markup, only when its script runs.
constexpr char kScriptAnchorPage[] = R"(<html><body><p id=p></p><script>
document.getElementById('p').innerHTML =
    '<a href="https://mysite.example/" rel="ugc"><b>Made</b>  by\n<i>script</i></a>';
</script></body></html>)";

// Which pages each mode renders; no browser is needed to decide.
TEST(WantsRender, OnlyWhatTheModeAsksFor) {
    struct Case {
        const char* name;
        RenderMode mode;
        long httpCode;
        LinkStatus raw;
        std::string body;
        bool wanted;
    };
    // In the Auto rows a render is wanted only with code 200, a raw verdict of NotFound and a
    // script tag together. The tag is matched in either case and as a whole name, so <SCRIPT
    // src=a.js> counts while <noscript> and <scripts> do not. Always ignores both script and
    // verdict, yet code 0 means that no answer came, and there is nothing to render.
    const Case cases[] = {
        {"auto, script, not found", RenderMode::Auto, 200, LinkStatus::NotFound,
         "<p>x</p><SCRIPT src=a.js></SCRIPT>", true},
        {"auto, bare script tag", RenderMode::Auto, 200, LinkStatus::NotFound, "<script>", true},
        {"auto, no script", RenderMode::Auto, 200, LinkStatus::NotFound, "<p>x</p>", false},
        {"auto, noscript only", RenderMode::Auto, 200, LinkStatus::NotFound,
         "<noscript>x</noscript><scripts>", false},
        {"auto, script but OK", RenderMode::Auto, 200, LinkStatus::Ok, "<script></script>", false},
        {"auto, script on an error page", RenderMode::Auto, 404, LinkStatus::HttpError,
         "<script></script>", false},
        {"always, no script", RenderMode::Always, 200, LinkStatus::Ok, "<p>x</p>", true},
        {"always, no answer", RenderMode::Always, 0, LinkStatus::ServerError, "", false},
        {"never, script", RenderMode::Never, 200, LinkStatus::NotFound, "<script></script>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FetchResult page;
        page.httpCode = c.httpCode;
        // The ending is Complete in every row, even the one with code 0, so that row is decided by
        // its code and not by the ending.
        page.ending = TransferEnding::Complete;
        page.body = c.body;
        EXPECT_EQ(WantsRender(c.mode, page, {c.raw, {}}), c.wanted);
    }
}

RenderSettings TestSettings() {
    RenderSettings settings;
    settings.allowNoSandbox = true; // tests may run as root, where the sandbox cannot start
    return settings;
}

class PageRendererTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new LoopbackServer;
        s_server->Page("/script", kScriptPage);
        s_server->Page("/script-anchor", kScriptAnchorPage);
        s_neverLoads = new NeverLoadingPage(*s_server, "/never");
        s_server->Start();
    }
    static void TearDownTestSuite() {
        s_neverLoads->Release();
        delete s_neverLoads;
        delete s_server;
    }
    void SetUp() override {
        if (CPageRenderer::FindBrowser("").empty())
            GTEST_SKIP() << "no chromium-headless-shell or chromium on PATH";
    }

    static std::string Url(const std::string& path) { return s_server->Url(path); }

    static LoopbackServer* s_server;
    static NeverLoadingPage* s_neverLoads;
};

LoopbackServer* PageRendererTest::s_server = nullptr;
NeverLoadingPage* PageRendererTest::s_neverLoads = nullptr;

// Two pages through one browser: scripts ran, timers within the settle
// time fired, and the browser started once for both.
TEST_F(PageRendererTest, RendersScriptsWithOneBrowserForSeveralPages) {
    CPageRenderer renderer(TestSettings());
    const RenderResult first = renderer.Render(Url("/script"));
    ASSERT_EQ(first.ending, RenderResult::Ending::Rendered) << first.error;
    EXPECT_NE(first.document.find("http://first.example/"), std::string::npos) << first.document;
    EXPECT_NE(first.document.find("http://late.example/"), std::string::npos) << first.document;
    // Read before Close, because the number is needed afterwards to look for survivors.
    const pid_t group = renderer.ProcessGroup();
    ASSERT_GT(group, 0);
    EXPECT_EQ(renderer.Render(Url("/script")).ending, RenderResult::Ending::Rendered);
    // An unchanged process group means that the second page went to the browser already running.
    EXPECT_EQ(renderer.ProcessGroup(), group);
    renderer.Close();
    // Counting the group covers the browser's child processes too, not just the one that was
    // started.
    EXPECT_EQ(MembersOfGroup(group), 0);
}

// The rendered page's anchors are read as the downloaded page's are, their
// text included.
TEST_F(PageRendererTest, JudgesTheRenderedAnchorWithItsText) {
    CPageRenderer renderer(TestSettings());
    PageJudgement raw;
    raw.evidence.httpStatus = 200;
    const std::string url = Url("/script-anchor");
    const std::optional<PageJudgement> judged =
        JudgeRendered(renderer, std::wstring(url.begin(), url.end()), raw, L"mysite.example");
    ASSERT_TRUE(judged);
    EXPECT_TRUE(judged->evidence.rendered) << judged->evidence.renderError;
    EXPECT_EQ(judged->status, LinkStatus::NoFollow); // a ugc link passes no credit
    ASSERT_TRUE(judged->evidence.anchor);
    EXPECT_EQ(judged->evidence.anchor->text, "Made by script");
    EXPECT_EQ(judged->evidence.anchor->rel, "ugc");
}

// The ways a render ends without a document: each names its reason, and
// the browser's group and profile folder are gone afterwards.
TEST_F(PageRendererTest, FailuresSayWhyAndLeaveNothingBehind) {
    struct Case {
        const char* name;
        std::string url;
        std::string browser;
        std::chrono::milliseconds timeLimit;
        std::string error;
    };
    // The expected texts are compared whole. The last one is derived from its limit: 1500 ms are
    // reported as 1.5 s.
    const Case cases[] = {
        {"file address", "file:///etc/passwd", "", 30s,
         "only http and https addresses are rendered"},
        {"no browser", Url("/script"), "/nonexistent/chromium", 30s, "no browser"},
        {"page never loads", Url("/never"), "", 1500ms, "time-out after 1.5 s"},
    };
    // A folder of this test's own: other tests may render at the same time.
    std::string folder = (fs::temp_directory_path() / "renderer-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, so the string must be writable,
    // and the path below may be made from it only afterwards.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const fs::path temp = folder;
    const char* const oldTmp = std::getenv("TMPDIR");
    // The value is copied because the pointer from getenv may no longer hold it once setenv has
    // run. From here on oldTmp only tells whether the variable existed.
    const std::string restore = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", folder.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings settings = TestSettings();
        settings.browser = c.browser;
        settings.timeLimit = c.timeLimit;
        CPageRenderer renderer(settings);
        const RenderResult result = renderer.Render(c.url);
        EXPECT_EQ(result.ending, RenderResult::Ending::Failed);
        EXPECT_EQ(result.error, c.error);
        // The renderer is still alive at this point, so the failed render itself must have ended
        // the browser; the destructor cannot have done it.
        EXPECT_TRUE(BrowserGroupsOf(::getpid()).empty());
    }
    // A variable that was not set is removed again, since an empty TMPDIR is not the same as none.
    if (oldTmp)
        ::setenv("TMPDIR", restore.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // By now each renderer has been destroyed, so whatever is still in the folder was left behind.
    // Every entry is reported before the folder is removed.
    for (const fs::directory_entry& entry : fs::directory_iterator(temp))
        ADD_FAILURE() << "left behind: " << entry.path();
    fs::remove_all(temp);
}

TEST_F(PageRendererTest, RootWithoutLeaveToDropTheSandboxIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root is refused";
    RenderSettings settings = TestSettings();
    settings.allowNoSandbox = false;
    CPageRenderer renderer(settings);
    const RenderResult result = renderer.Render(Url("/script"));
    EXPECT_EQ(result.ending, RenderResult::Ending::Failed);
    // With a start position of 0, rfind can match only at the beginning, so this tests the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(result.error.rfind("refused as root", 0), 0u) << result.error;
    // Group 0 means that no browser was started: the refusal comes before the launch.
    EXPECT_EQ(renderer.ProcessGroup(), 0);
}

// Stop during a render: the entry gets no verdict and the browser's whole
// process group is gone when Stop returns.
TEST_F(PageRendererTest, ListCheckerStopDuringARenderLeavesNoBrowserProcess) {
    struct Observer final : IListCheckObserver {
        void EntryFinished(std::size_t, const LinkRecord&, std::size_t) override { ++finished; }
        void EntryReady(std::size_t, const LinkRecord&) override {}
        std::atomic<int> finished{0};
    } observer;
    LinkRecord entry;
    entry.siteUrl = s_server->WideUrl("/never");
    entry.linkUrl = L"mysite.example";
    ListCheckSettings settings;
    settings.render = TestSettings();
    CListChecker checker({entry}, settings, observer);
    checker.Start();
    // Stop has to strike during a render, so the test first waits, up to 20 s, for the browser's
    // group to appear.
    const pid_t group = AwaitBrowserGroup(::getpid(), 20s);
    ASSERT_GT(group, 0);
    checker.Stop();
    EXPECT_EQ(MembersOfGroup(group), 0);
    EXPECT_EQ(observer.finished, 0);
}

// The window's worker: a check stopped during its render stores nothing.
TEST_F(PageRendererTest, LinkManagerAbortDuringARenderLeavesNoBrowserProcess) {
    CLinkManager manager({}, {}, TestSettings());
    LinkRecord entry;
    entry.siteUrl = s_server->WideUrl("/never");
    entry.linkUrl = L"mysite.example";
    // Starts as true, so the false expected below can only come from CheckLink.
    bool checked = true;
    std::thread check([&] { checked = manager.CheckLink(entry); });
    const pid_t group = AwaitBrowserGroup(::getpid(), 20s);
    // Abort and join come before the assertion on the group. A failed ASSERT returns from the test
    // at once, and destroying a thread that was not joined would end the whole program.
    manager.AbortCheck();
    check.join();
    ASSERT_GT(group, 0);
    EXPECT_FALSE(checked);
    EXPECT_EQ(MembersOfGroup(group), 0);
}

// The network rule: the pages are served from 127.0.0.1, which the test's
// rule takes for an address on the internet, and each tries to reach a
// listener on 127.0.0.2, taken for the user's own network, whose page
// carries the link. The listener must see nothing, and a page that sent its
// window there must not be judged at all.
class RenderNetworkRule : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_internal = new RawTcpServer(
            [](RawConnection& connection) {
                const std::string page = R"(<a href="https://mysite.example/">me</a>)";
                if (connection.ReadRequestHead())
                    connection.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                    "Content-Length: " +
                                    std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" +
                                    page);
            },
            "127.0.0.2");
        s_public = new LoopbackServer;
        s_listed = new LoopbackServer("127.0.0.3");
        s_listed->Page("/", "<p>mine</p><img src=\"" + Internal("http", "/a.png") + "\">");
        // Served by the test, not read from the table, since it needs the
        // browser's own request to decide.
        s_public->server().Get("/redirect", [](const httplib::Request& request,
                                               httplib::Response& response) {
            if (request.get_header_value("User-Agent").find("HeadlessChrome") != std::string::npos)
                response.set_redirect(Internal("http", "/"));
            else
                response.set_content("<p>nothing here</p>", "text/html");
        });
        s_public->Start();
        s_listed->Start();
    }
    static void TearDownTestSuite() {
        delete s_listed;
        delete s_public;
        delete s_internal;
    }
    void SetUp() override {
        if (CPageRenderer::FindBrowser("").empty())
            GTEST_SKIP() << "no chromium-headless-shell or chromium on PATH";
    }

    static std::string Internal(const std::string& scheme, const std::string& path) {
        return scheme + "://127.0.0.2:" + std::to_string(s_internal->port()) + path;
    }
    static RenderSettings Settings() {
        RenderSettings settings = TestSettings();
        settings.isInternal = [](const std::string& address) { return address != "127.0.0.1"; };
        return settings;
    }
    // The page at url judged as a rendered check would judge it, its raw
    // bytes having read Not Found.
    static PageJudgement Judge(CPageRenderer& renderer, const std::string& url) {
        PageJudgement raw;
        raw.evidence.httpStatus = 200;
        raw.evidence.finalUrl = url;
        std::optional<PageJudgement> judged =
            JudgeRendered(renderer, std::wstring(url.begin(), url.end()), raw, L"mysite.example");
        if (!judged)
            ADD_FAILURE() << "the render was taken for aborted";
        return judged.value_or(raw);
    }

    static RawTcpServer* s_internal;
    static LoopbackServer* s_public;
    static LoopbackServer* s_listed;
};

RawTcpServer* RenderNetworkRule::s_internal = nullptr;
LoopbackServer* RenderNetworkRule::s_public = nullptr;
LoopbackServer* RenderNetworkRule::s_listed = nullptr;

TEST_F(RenderNetworkRule, APublicPageReachesNothingInternal) {
    struct Case {
        const char* name;
        std::string page; // served from the public address; empty: the path is served above
        std::string path;
        bool leaves; // the main frame navigates to the internal address
    };
    const std::string internal = Internal("http", "/");
    const Case cases[] = {
        {"script location after 100 ms",
         "<script>setTimeout(() => { location.href = '" + internal + "'; }, 100);</script>",
         "/script-location", true},
        {"form posted at once",
         "<form method=post enctype=text/plain action='" + Internal("http", "/admin/reboot") +
             "'><input name='{\"reboot\":' value='1}'></form><script>document.forms[0].submit();"
             "</script>",
         "/form", true},
        {"meta refresh", "<meta http-equiv=refresh content='0; url=" + internal + "'>",
         "/meta-refresh", true},
        {"redirect for the browser only", "", "/redirect", true},
        {"image", "<img src='" + Internal("http", "/a.png") + "'>", "/image", false},
        {"image over https", "<img src='" + Internal("https", "/a.png") + "'>", "/https-image",
         false},
        {"fetch",
         "<script>fetch('" + Internal("http", "/api") +
             "', {method: 'POST', mode: 'no-cors', body: '{\"x\": 1}'});</script>",
         "/fetch", false},
        {"iframe", "<iframe src='" + internal + "'></iframe>", "/iframe", false},
        {"WebSocket", "<script>new WebSocket('" + Internal("ws", "/") + "');</script>",
         "/websocket", false},
    };
    for (const Case& c : cases)
        if (!c.page.empty())
            s_public->server().Get(
                c.path, [page = c.page](const httplib::Request&, httplib::Response& response) {
                    response.set_content(page, "text/html");
                });
    CPageRenderer renderer(Settings());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = s_internal->Connections();
        const PageJudgement judged = Judge(renderer, s_public->Url(c.path));
        EXPECT_EQ(s_internal->Connections(), before);
        EXPECT_EQ(judged.status, LinkStatus::NotFound);
        EXPECT_EQ(judged.evidence.rendered, !c.leaves);
        EXPECT_EQ(judged.evidence.renderError,
                  c.leaves ? "the render left for " + Internal("http", "") : "");
    }
}

// The rule refuses only a move into the user's network: a page that is
// itself there renders with what it loads from there.
TEST_F(RenderNetworkRule, AnInternalPageLoadsItsOwnNetwork) {
    CPageRenderer renderer(Settings());
    const int before = s_internal->Connections();
    const PageJudgement judged = Judge(renderer, s_listed->Url("/"));
    EXPECT_TRUE(judged.evidence.rendered) << judged.evidence.renderError;
    EXPECT_GT(s_internal->Connections(), before);
}

// A profile folder whose process was killed outright is removed when a
// browser next starts; one whose process still runs is in use and kept.
TEST_F(PageRendererTest, ProfilesOfDeadProcessesAreRemovedAtTheNextStart) {
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    std::string folder = (fs::temp_directory_path() / "renderer-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const fs::path temp = folder;
    const fs::path deadProfile = temp / ("veltrane-browser-" + std::to_string(dead) + "-Ab3xYz");
    const fs::path liveProfile = temp / ("veltrane-browser-" + std::to_string(live) + "-Ab3xYz");
    for (const fs::path& profile : {deadProfile, liveProfile}) {
        fs::create_directories(profile / "Default");
        std::ofstream(profile / "Default" / "Cookies") << "left behind";
    }
    const char* const oldTmp = std::getenv("TMPDIR");
    const std::string restore = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", folder.c_str(), 1);
    {
        CPageRenderer renderer(TestSettings());
        EXPECT_EQ(renderer.Render(Url("/script")).ending, RenderResult::Ending::Rendered);
    }
    if (oldTmp)
        ::setenv("TMPDIR", restore.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    EXPECT_FALSE(fs::exists(deadProfile));
    EXPECT_TRUE(fs::exists(liveProfile / "Default" / "Cookies"));
    fs::remove_all(temp);
}

} // namespace
