#include "tests/support/CommandRun.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ListXml.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

const std::string kLinked = R"(<a href="http://mysite.example/">me</a>)";
const std::string kGone = R"(<a href="http://other.example/">them</a>)";

// Pages a test changes between runs, a webhook receiver that keeps what it
// is sent, and the installed command run in a home of the test's own.
class Unattended : public testing::Test {
protected:
    Unattended() {
        m_server.server().Get(
            R"(/page/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
                const std::lock_guard lock(m_mutex);
                response.set_content(m_pages[request.matches[1].str()], "text/html");
            });
        m_server.server().Post(
            R"(/hook/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
                const std::lock_guard lock(m_mutex);
                m_posts.push_back(request.body);
                m_postTypes.push_back(request.get_header_value("Content-Type"));
                response.status = std::stoi(request.matches[1].str());
            });
        m_server.Start();
    }

    void SetPage(const std::string& name, const std::string& body) {
        const std::lock_guard lock(m_mutex);
        m_pages[name] = body;
    }
    std::string Url(const std::string& name) const { return m_server.Url("/page/" + name); }
    std::string Hook(int status = 200) const {
        return m_server.Url("/hook/" + std::to_string(status));
    }
    std::vector<std::string> Posts() {
        const std::lock_guard lock(m_mutex);
        return m_posts;
    }
    std::vector<std::string> PostTypes() {
        const std::lock_guard lock(m_mutex);
        return m_postTypes;
    }

    std::string ListOf(const std::vector<std::string>& names) {
        std::vector<std::string> sites;
        for (const std::string& name : names)
            sites.push_back(Url(name));
        const fs::path path = home.root() / "list.xml";
        WriteBytes(path, ListXml(sites, "mysite.example"));
        return path.string();
    }

    // busAddress: the session bus the command sees; the default names none.
    CommandOutcome Run(std::vector<std::string> args,
                       const std::string& busAddress = "unix:path=/nonexistent/bus") const {
        args.insert(args.begin(), VELTRANE_CHECK);
        return RunProcess(args, {{"XDG_DATA_HOME", home.dataHome().string()},
                                 {"DBUS_SESSION_BUS_ADDRESS", busAddress}});
    }

    TempHome home;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_pages;
    std::vector<std::string> m_posts;
    std::vector<std::string> m_postTypes;
    LoopbackServer m_server;
};

// The timer's command line, with a webhook, after one link was lost: one
// notification on the session bus and one POST, both about that link.
TEST_F(Unattended, ALostLinkIsOneNotificationAndOneWebhookPost) {
    PrivateSessionBus bus;
    if (!bus.started())
        GTEST_SKIP() << bus.why();
    FakeNotificationService service(bus.address());
    ASSERT_TRUE(service.ready());
    SetPage("kept", kLinked);
    SetPage("lost", kLinked);
    SetPage("back", kGone);
    const std::string list = ListOf({"kept", "lost", "back"});
    ASSERT_EQ(Run({"--list", list}, bus.address()).exitStatus, 1);

    SetPage("lost", kGone);
    SetPage("back", kLinked);
    // A new anchor text is a change, but the link is still there.
    SetPage("kept", R"(<a href="http://mysite.example/">my new name</a>)");
    const CommandOutcome run =
        Run({"--list", list, "--changes", "--notify", "--webhook", Hook()}, bus.address());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "");

    const std::vector<ReceivedNotification> shown = service.Received();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Link lost");
    EXPECT_EQ(shown[0].text,
              Url("lost") + " no longer links to mysite.example. It shows: Not Found");
    EXPECT_EQ(shown[0].appName, "Veltrane");
    EXPECT_EQ(shown[0].desktopEntry, "example.veltrane.Veltrane");

    const std::vector<std::string> posts = Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(PostTypes()[0], "application/json");
    const nlohmann::json document = nlohmann::json::parse(posts[0]);
    EXPECT_GT(document["time"].get<std::int64_t>(), 0);
    ASSERT_EQ(document["changes"].size(), 1u)
        << "the page that came back and the new anchor are no news";
    EXPECT_EQ(document["changes"][0]["number"], 2);
    EXPECT_EQ(document["changes"][0]["site"], Url("lost"));
    EXPECT_EQ(document["changes"][0]["status"], "Not Found");
    EXPECT_EQ(document["changes"][0]["previous"]["status"], "OK");
    EXPECT_EQ(document["changes"][0]["evidence"]["httpStatus"], 200);
    EXPECT_EQ(document["text"],
              "Lost: " + Url("lost") + " no longer links to mysite.example. It shows: Not Found");

    const CommandOutcome again =
        Run({"--list", list, "--changes", "--notify", "--webhook", Hook()}, bus.address());
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_EQ(service.Received().size(), 1u) << "nothing new, nothing shown";
    EXPECT_EQ(Posts().size(), 1u) << "nothing new, nothing posted";
}

// --webhook-all tells of every change: the loss and the page that came back.
TEST_F(Unattended, WebhookAllPostsEveryChange) {
    SetPage("lost", kLinked);
    SetPage("back", kGone);
    const std::string list = ListOf({"lost", "back"});
    ASSERT_EQ(Run({"--list", list}).exitStatus, 1);
    SetPage("lost", kGone);
    SetPage("back", kLinked);
    ASSERT_EQ(Run({"--list", list, "--webhook", Hook(), "--webhook-all"}).exitStatus, 1);
    ASSERT_EQ(Posts().size(), 1u);
    const nlohmann::json document = nlohmann::json::parse(Posts()[0]);
    ASSERT_EQ(document["changes"].size(), 2u);
    EXPECT_EQ(document["changes"][1]["site"], Url("back"));
    EXPECT_EQ(document["text"], "Lost: " + Url("lost") +
                                    " no longer links to mysite.example. It shows: Not Found\n" +
                                    Url("back") + " (link mysite.example): OK, before: Not Found");
}

// Where nobody can be notified, the run goes on and says so once, however
// many links were lost.
TEST_F(Unattended, NoSessionBusOrNoServiceIsOneWarning) {
    PrivateSessionBus bus;
    if (!bus.started())
        GTEST_SKIP() << bus.why();
    SetPage("a", kLinked);
    SetPage("b", kLinked);
    const std::string list = ListOf({"a", "b"});
    ASSERT_EQ(Run({"--list", list}).exitStatus, 0);
    SetPage("a", kGone);
    SetPage("b", kGone);
    for (const std::string& address : {std::string("unix:path=/nonexistent/bus"), bus.address()}) {
        const CommandOutcome outcome =
            Run({"--list", list, "--notify", "--format", "csv"}, address);
        EXPECT_EQ(outcome.exitStatus, 1) << address;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_NE(outcome.err.find("no desktop notification"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.out.find(Url("b")), std::string::npos) << outcome.out;
        // The loss was recorded: the next run finds no news.
        SetPage("a", kLinked);
        SetPage("b", kLinked);
        ASSERT_EQ(Run({"--list", list}).exitStatus, 0);
        SetPage("a", kGone);
        SetPage("b", kGone);
    }
}

// The notification service reads the body as markup: a list's address with
// a tag or a bare ampersand shows as it is written, and a byte that is not
// UTF-8 costs one character, not the whole text.
TEST_F(Unattended, NotificationShowsAddressesAsTheyAre) {
    PrivateSessionBus bus;
    if (!bus.started())
        GTEST_SKIP() << bus.why();
    FakeNotificationService service(bus.address());
    ASSERT_TRUE(service.ready());
    SetPage("a", kLinked);
    WriteBytes(home.root() / "list.xml",
               "<Tessarins><Tessarin><Site>" + Url("a") +
                   "?x=&lt;b&gt;bold&lt;/b&gt;&amp;y=\xff</Site>"
                   "<Link>mysite.example</Link></Tessarin></Tessarins>\n");
    const std::string list = (home.root() / "list.xml").string();
    ASSERT_EQ(Run({"--list", list}, bus.address()).exitStatus, 0);
    SetPage("a", kGone);
    const CommandOutcome outcome = Run({"--list", list, "--notify"}, bus.address());
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, "");
    const std::vector<ReceivedNotification> shown = service.Received();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, Url("a") + "?x=&lt;b&gt;bold&lt;/b&gt;&amp;y=\uFFFD no longer links "
                                        "to mysite.example. It shows: Not Found");
}

// How a webhook that is not delivered changes the run: a line on stderr,
// status 2 only where the run had nothing worse to say, and the history kept.
struct WebhookCase {
    const char* name;
    int receiverStatus; // 0: nothing listens
    bool linkLost;      // else the change is an entry's first check
    bool all;           // --webhook-all
    int exitStatus;

    bool Posted() const { return linkLost || all; }
};

void PrintTo(const WebhookCase& c, std::ostream* os) {
    *os << c.name;
}

class UnattendedWebhook : public Unattended, public testing::WithParamInterface<WebhookCase> {};

TEST_P(UnattendedWebhook, AFailedPostIsReportedAndTheHistoryKept) {
    const WebhookCase& c = GetParam();
    SetPage("a", kLinked);
    const std::string list = ListOf({"a"});
    if (c.linkLost) {
        ASSERT_EQ(Run({"--list", list}).exitStatus, 0);
        SetPage("a", kGone);
    }
    const std::string hook = c.receiverStatus == 0
                                 ? "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/"
                                 : Hook(c.receiverStatus);
    std::vector<std::string> args = {"--list", list, "--changes", "--webhook", hook};
    if (c.all)
        args.emplace_back("--webhook-all");
    const CommandOutcome outcome = Run(args);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    const bool delivered = c.receiverStatus >= 200 && c.receiverStatus < 300;
    EXPECT_EQ(outcome.err.find("the webhook was not delivered") != std::string::npos,
              c.Posted() && !delivered)
        << outcome.err;
    if (c.receiverStatus != 0) {
        EXPECT_EQ(Posts().size(), c.Posted() ? 1u : 0u);
    }
    EXPECT_EQ(outcome.err.find(hook), std::string::npos) << "the address may hold a secret";
    EXPECT_NE(outcome.out.find(Url("a")), std::string::npos) << "the output comes first";
    EXPECT_EQ(Run({"--list", list, "--changes"}).out, "") << "the run was recorded";
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, UnattendedWebhook,
    testing::Values(WebhookCase{"accepted", 204, false, true, 0},
                    WebhookCase{"server_error", 500, false, true, 2},
                    WebhookCase{"not_found", 404, false, true, 2},
                    WebhookCase{"nothing_listens", 0, false, true, 2},
                    WebhookCase{"first_check_is_no_loss", 500, false, false, 0},
                    WebhookCase{"server_error_after_a_loss", 500, true, false, 1},
                    WebhookCase{"accepted_after_a_loss", 200, true, false, 1}),
    [](const testing::TestParamInfo<WebhookCase>& row) { return std::string(row.param.name); });

TEST_F(Unattended, OnlyHttpWebhooksAreTakenAndNothingIsCheckedOtherwise) {
    SetPage("a", kLinked);
    const std::string list = ListOf({"a"});
    for (const char* hook : {"file:///tmp/hook", "ftp://127.0.0.1/hook", "hook.example/x", ""}) {
        const CommandOutcome outcome = Run({"--list", list, "--webhook", hook});
        EXPECT_EQ(outcome.exitStatus, 2) << hook;
        EXPECT_NE(outcome.err.find("--webhook"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "") << hook;
    }
    EXPECT_FALSE(fs::exists(home.dataHome() / "Veltrane" / "history.sqlite"));
}

// Chat services read "text" as markup: an address cannot mention anyone or
// make a link of its own there.
TEST_F(Unattended, WebhookTextShowsAddressesAsTheyAre) {
    SetPage("a", kLinked);
    const std::string site = Url("a") + "?<!channel>&x=<http://evil.example|click>";
    WriteBytes(home.root() / "list.xml",
               "<Tessarins><Tessarin><Site>" + site.substr(0, site.find('?')) +
                   "?&lt;!channel&gt;&amp;x=&lt;http://evil.example|click&gt;</Site>"
                   "<Link>mysite.example</Link></Tessarin></Tessarins>\n");
    const CommandOutcome outcome =
        Run({"--list", (home.root() / "list.xml").string(), "--webhook", Hook(), "--webhook-all"});
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
    ASSERT_EQ(Posts().size(), 1u);
    const nlohmann::json document = nlohmann::json::parse(Posts()[0]);
    EXPECT_EQ(document["changes"][0]["site"], site);
    const std::string text = document["text"];
    EXPECT_EQ(text.find_first_of("<>"), std::string::npos) << text;
    EXPECT_NE(text.find("?&lt;!channel&gt;&amp;x=&lt;http://evil.example|click&gt;"),
              std::string::npos)
        << text;
}

// --report checks as usual, then writes the page; a page that cannot be
// written is a message and status 2, the checks printed and recorded.
TEST_F(Unattended, ReportIsWrittenAfterTheChecks) {
    SetPage("a", kLinked);
    SetPage("b", kGone);
    const std::string list = ListOf({"a", "b"});
    const fs::path page = home.root() / "report.html";
    const CommandOutcome outcome =
        Run({"--list", list, "--report", page.string(), "--since", "7d", "--format", "csv"});
    EXPECT_EQ(outcome.exitStatus, 1);
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(outcome.out.find(Url("b")), std::string::npos);
    const std::string html = ReadBytes(page);
    EXPECT_EQ(html.substr(0, 15), "<!DOCTYPE html>");
    EXPECT_NE(html.find("last 7 days"), std::string::npos);
    EXPECT_NE(html.find("<svg"), std::string::npos);
    for (const char* name : {"a", "b"})
        EXPECT_NE(html.find(Url(name)), std::string::npos) << name;
    EXPECT_NE(html.find("no anchor to mysite.example"), std::string::npos) << "the evidence";
    EXPECT_NE(html.find("<h1>Backlink report</h1>"), std::string::npos);

    const CommandOutcome titled =
        Run({"--list", list, "--report", page.string(), "--report-title", "Acme & <Sons>"});
    EXPECT_EQ(titled.exitStatus, 1) << titled.err;
    EXPECT_NE(ReadBytes(page).find("<h1>Acme &amp; &lt;Sons&gt;</h1>"), std::string::npos);

    SetPage("b", kLinked);
    const fs::path nowhere = home.root() / "no" / "such" / "r.html";
    const CommandOutcome unwritable = Run({"--list", list, "--report", nowhere.string()});
    EXPECT_EQ(unwritable.exitStatus, 2);
    EXPECT_NE(unwritable.err.find("cannot write the report " + nowhere.string() +
                                  ": No such file or directory\n"),
              std::string::npos)
        << unwritable.err;
    EXPECT_NE(unwritable.out.find(Url("b")), std::string::npos);
    EXPECT_NE(Run({"--history", "--format", "csv"}).out.find(Url("b") + ",mysite.example,OK"),
              std::string::npos)
        << "the run was recorded";
}

// A report replaces a file of its own: a link, a FIFO or a folder in its
// place is refused before anything is checked, and left as it was.
TEST_F(Unattended, ReportOntoAnythingButARegularFileIsRefused) {
    SetPage("a", kLinked);
    const std::string list = ListOf({"a"});
    const fs::path target = home.root() / "target.html";
    WriteBytes(target, "mine");
    const fs::path link = home.root() / "link.html";
    fs::create_symlink(target, link);
    const fs::path fifo = home.root() / "fifo.html";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = home.root() / "folder.html";
    fs::create_directory(folder);
    for (const fs::path& path : {link, fifo, folder}) {
        const CommandOutcome outcome = Run({"--list", list, "--report", path.string()});
        EXPECT_EQ(outcome.exitStatus, 2) << path;
        EXPECT_EQ(outcome.err, "veltrane-check: cannot write the report " + path.string() +
                                   ": it is not a regular file\n");
        EXPECT_EQ(outcome.out, "") << "nothing was checked";
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), "mine");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(Unattended, ReportOptionsAreChecked) {
    const std::string list = ListOf({"a"});
    const std::vector<std::vector<std::string>> wrong = {
        {"--list", list, "--report", "r.html", "--since", "0d"},
        {"--list", list, "--report", "r.html", "--since", "30"},
        {"--list", list, "--report", "r.html", "--since", "3661d"},
        {"--list", list, "--since", "30d"},
        {"--list", list, "--report-title", "Acme"},
        {"--site", Url("a"), "--link", "mysite.example", "--report", "r.html"},
        {"--history", "--notify"},
        {"--export", "--webhook", Hook()},
    };
    for (const std::vector<std::string>& args : wrong) {
        const CommandOutcome outcome = Run(args);
        EXPECT_EQ(outcome.exitStatus, 2) << args[2];
        EXPECT_FALSE(outcome.err.empty());
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_FALSE(fs::exists(home.dataHome() / "Veltrane" / "history.sqlite"));
}

} // namespace
