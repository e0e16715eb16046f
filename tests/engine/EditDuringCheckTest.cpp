// An entry edited or removed while its check is under way: a verdict is
// stored only on the page and link it was about.
#include "engine/LinkManager.h"
#include "storage/EntryMerge.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/StallingPage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr char kLinked[] = R"(<html><body><a href="http://mysite.example/">me</a></body></html>)";
constexpr char kUnlinked[] = R"(<html><body><p>nothing here</p></body></html>)";

// What the worker tells, with the entry as the registry held it when each
// of its checks began.
class Notices final : public ILinkObserver {
public:
    explicit Notices(CLinkManager& registry) : m_registry(registry) {}

    void LinkChecked(const LinkRecord& entry) override {
        Push([&] { m_checked.push_back(entry); });
    }
    void CheckStarted(std::int32_t id) override {
        const LinkRecord entry = m_registry.GetLink(id);
        Push([&] { m_started.push_back(entry); });
    }
    void Idle(std::int64_t) override {
        Push([&] { ++m_idle; });
    }

    bool WaitStarted(std::size_t count) {
        return Wait([&] { return m_started.size() >= count; });
    }
    // The worker has nothing left to check.
    bool WaitIdle() {
        return Wait([&] { return m_idle > 0; });
    }

    std::vector<LinkRecord> Checked() {
        std::lock_guard lock(m_mutex);
        return m_checked;
    }
    std::vector<LinkRecord> Started() {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    template <typename Change> void Push(Change change) {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }
    template <typename Done> bool Wait(Done done) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, done);
    }

    CLinkManager& m_registry;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<LinkRecord> m_checked;
    std::vector<LinkRecord> m_started;
    int m_idle = 0;
};

// Two pages that stall until released, one showing the link and one not,
// and two that answer at once, counting their requests.
class EditDuringCheck : public testing::Test {
protected:
    void SetUp() override {
        for (const auto& [path, body, count] :
             {std::tuple{"/linked", kLinked, &linkedRequests},
              std::tuple{"/unlinked", kUnlinked, &unlinkedRequests}})
            server.server().Get(
                path, [body, count](const httplib::Request&, httplib::Response& response) {
                    ++*count;
                    response.set_content(body, "text/html");
                });
        server.Start();
        registry.SetObserver(&notices);
    }
    void TearDown() override {
        stallLinked.Release();
        stallUnlinked.Release();
        registry.Stop();
        registry.SetObserver(nullptr);
    }

    LinkRecord Entry(const std::string& path, const std::wstring& link = L"mysite.example") const {
        LinkRecord entry;
        entry.id = 1;
        entry.siteUrl = server.WideUrl(path);
        entry.linkUrl = link;
        return entry;
    }

    // Starts checking entry, lets edit change the registry while the
    // download stalls, then lets the page answer and waits until the worker
    // has nothing left to do.
    void CheckWhile(const LinkRecord& entry, const std::function<void()>& edit) {
        registry.AddLink(entry);
        registry.Start();
        ASSERT_TRUE(notices.WaitStarted(1));
        edit();
        stallLinked.Release();
        stallUnlinked.Release();
        ASSERT_TRUE(notices.WaitIdle());
    }

    // The entry edited as the window does, or read again from a list file
    // another program changed.
    void EditInWindow(const std::function<void(LinkRecord&)>& change) {
        LinkRecord entry = registry.GetLink(1);
        const LinkRecord before = entry;
        change(entry);
        if (entry.siteUrl != before.siteUrl || entry.linkUrl != before.linkUrl) {
            entry.status = LinkStatus::Unchecked;
            entry.lastCheck = 0;
            entry.evidence.reset();
        }
        registry.UpdateLink(entry);
    }
    void EditInFile(const std::function<void(LinkRecord&)>& change) {
        const std::vector<LinkRecord> current = registry.GetLinks();
        std::vector<LinkRecord> file = current;
        for (LinkRecord& entry : file) {
            change(entry);
            entry.id = -1;
            entry.status = LinkStatus::Unchecked;
            entry.lastCheck = 0;
            entry.evidence.reset();
        }
        registry.ReplaceLinks(KeepCheckResults(file, current));
    }

    LoopbackServer server;
    StallingPage stallLinked{server, "/stall-linked", {.head = kLinked}};
    StallingPage stallUnlinked{server, "/stall-unlinked", {.head = kUnlinked}};
    std::atomic<int> linkedRequests{0};
    std::atomic<int> unlinkedRequests{0};
    CLinkManager registry;
    Notices notices{registry};
};

enum class EditedBy { Window, OtherProgram };

struct AddressEdit {
    const char* name;
    const char* stalledPage;
    const wchar_t* link;
    EditedBy by;
    // Gives the entry its new Site or Link.
    std::function<void(LinkRecord&, const LoopbackServer&)> change;
    LinkStatus verdict;    // of the new page and link
    const char* requested; // the page the check after the edit asks for
};

void PrintTo(const AddressEdit& edit, std::ostream* os) {
    *os << edit.name;
}

class EditedAddress : public EditDuringCheck, public testing::WithParamInterface<AddressEdit> {};

// The old check's verdict would be a false OK or a false Not Found on the
// new address, held for its interval, the new page never asked for.
TEST_P(EditedAddress, DropsTheCheckAndChecksTheEntryAnew) {
    const AddressEdit& edit = GetParam();
    const auto change = [&](LinkRecord& entry) { edit.change(entry, server); };
    CheckWhile(Entry(edit.stalledPage, edit.link), [&] {
        if (edit.by == EditedBy::Window)
            EditInWindow(change);
        else
            EditInFile(change);
    });

    LinkRecord expected = Entry(edit.stalledPage, edit.link);
    change(expected);
    const std::vector<LinkRecord> checked = notices.Checked();
    ASSERT_EQ(checked.size(), 1u) << "one verdict, of the new address";
    EXPECT_EQ(checked[0].siteUrl, expected.siteUrl);
    EXPECT_EQ(checked[0].linkUrl, expected.linkUrl);
    EXPECT_EQ(checked[0].status, edit.verdict);

    // The check after the edit began on an entry unchecked and due, as a
    // new one, and asked for the new page.
    const std::vector<LinkRecord> started = notices.Started();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].siteUrl, expected.siteUrl);
    EXPECT_EQ(started[1].status, LinkStatus::Unchecked);
    EXPECT_EQ(started[1].lastCheck, 0);
    EXPECT_FALSE(started[1].evidence);
    const std::string requested = edit.requested;
    if (requested != "/stall-linked") {
        EXPECT_EQ(requested == "/linked" ? linkedRequests : unlinkedRequests, 1);
    }

    const std::vector<LinkRecord> links = registry.GetLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].status, edit.verdict);
    EXPECT_EQ(links[0].siteUrl, expected.siteUrl);
}

void MoveTo(LinkRecord& entry, const LoopbackServer& server, const char* path) {
    entry.siteUrl = server.WideUrl(path);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditedAddress,
    testing::Values(
        AddressEdit{"site_to_a_page_without_the_link", "/stall-linked", L"mysite.example",
                    EditedBy::Window,
                    [](LinkRecord& e, const LoopbackServer& s) { MoveTo(e, s, "/unlinked"); },
                    LinkStatus::NotFound, "/unlinked"},
        AddressEdit{"site_to_a_page_with_the_link", "/stall-unlinked", L"mysite.example",
                    EditedBy::Window,
                    [](LinkRecord& e, const LoopbackServer& s) { MoveTo(e, s, "/linked"); },
                    LinkStatus::Ok, "/linked"},
        AddressEdit{"link_to_one_the_page_lacks", "/stall-linked", L"mysite.example",
                    EditedBy::Window,
                    [](LinkRecord& e, const LoopbackServer&) { e.linkUrl = L"other.example"; },
                    LinkStatus::NotFound, "/stall-linked"},
        AddressEdit{"link_to_one_the_page_has", "/stall-linked", L"other.example", EditedBy::Window,
                    [](LinkRecord& e, const LoopbackServer&) { e.linkUrl = L"mysite.example"; },
                    LinkStatus::Ok, "/stall-linked"},
        AddressEdit{"site_in_the_list_file", "/stall-linked", L"mysite.example",
                    EditedBy::OtherProgram,
                    [](LinkRecord& e, const LoopbackServer& s) { MoveTo(e, s, "/unlinked"); },
                    LinkStatus::NotFound, "/unlinked"},
        AddressEdit{"link_in_the_list_file", "/stall-linked", L"other.example",
                    EditedBy::OtherProgram,
                    [](LinkRecord& e, const LoopbackServer&) { e.linkUrl = L"mysite.example"; },
                    LinkStatus::Ok, "/stall-linked"}),
    [](const testing::TestParamInfo<AddressEdit>& row) { return std::string(row.param.name); });

struct SettingEdit {
    const char* name;
    EditedBy by;
    std::function<void(LinkRecord&)> change;
};

void PrintTo(const SettingEdit& edit, std::ostream* os) {
    *os << edit.name;
}

class EditedSetting : public EditDuringCheck, public testing::WithParamInterface<SettingEdit> {};

// The page and link are the ones checked: the verdict, its time and its
// evidence land on the entry, which is not checked a second time.
TEST_P(EditedSetting, KeepsTheVerdict) {
    const SettingEdit& edit = GetParam();
    CheckWhile(Entry("/stall-linked"), [&] {
        if (edit.by == EditedBy::Window)
            EditInWindow(edit.change);
        else
            EditInFile(edit.change);
    });

    LinkRecord expected = Entry("/stall-linked");
    edit.change(expected);
    const std::vector<LinkRecord> checked = notices.Checked();
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].id, 1);
    EXPECT_EQ(checked[0].status, LinkStatus::Ok);
    EXPECT_EQ(notices.Started().size(), 1u);

    const std::vector<LinkRecord> links = registry.GetLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].id, 1);
    EXPECT_EQ(links[0].status, LinkStatus::Ok);
    EXPECT_NE(links[0].lastCheck, 0);
    ASSERT_TRUE(links[0].evidence);
    EXPECT_EQ(links[0].evidence->httpStatus, 200);
    EXPECT_EQ(links[0].intervalHours, expected.intervalHours);
    EXPECT_EQ(links[0].enabled, expected.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditedSetting,
    testing::Values(SettingEdit{"interval_in_window", EditedBy::Window,
                                [](LinkRecord& e) { e.intervalHours = 48; }},
                    SettingEdit{"enabled_in_window", EditedBy::Window,
                                [](LinkRecord& e) { e.enabled = false; }},
                    SettingEdit{"interval_in_the_list_file", EditedBy::OtherProgram,
                                [](LinkRecord& e) { e.intervalHours = 48; }},
                    SettingEdit{"enabled_in_the_list_file", EditedBy::OtherProgram,
                                [](LinkRecord& e) { e.enabled = false; }}),
    [](const testing::TestParamInfo<SettingEdit>& row) { return std::string(row.param.name); });

// The check of a removed entry is about nobody now: nothing is stored and
// nobody is told.
TEST_F(EditDuringCheck, RemovedEntryGetsNothing) {
    CheckWhile(Entry("/stall-linked"), [&] { registry.RemoveLink(1); });
    EXPECT_TRUE(notices.Checked().empty());
    EXPECT_TRUE(registry.GetLinks().empty());
}

// Added again as it was, with the same id, it is a new entry: the old
// check is not its own.
TEST_F(EditDuringCheck, EntryRemovedAndAddedAgainIsCheckedAsANewOne) {
    CheckWhile(Entry("/stall-unlinked"), [&] {
        registry.RemoveLink(1);
        registry.AddLink(Entry("/stall-unlinked"));
    });
    const std::vector<LinkRecord> started = notices.Started();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].status, LinkStatus::Unchecked);
    EXPECT_EQ(started[1].lastCheck, 0);
    EXPECT_EQ(notices.Checked().size(), 1u);
}

} // namespace
