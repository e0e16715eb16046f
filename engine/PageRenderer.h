#pragma once

#include "engine/RenderProxy.h"
#include "engine/RenderSettings.h"

#include <nlohmann/json_fwd.hpp>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

// What a render gave: the page's document as the browser serialised it, or
// why there is none.
struct RenderResult {
    enum class Ending {
        Rendered,
        Failed,  // no browser, refused, time-out, the browser ended, the page failed to load
        Aborted, // stopped by the user: says nothing about the page
    };
    Ending ending = Ending::Failed;
    std::string document; // UTF-8 HTML when rendered
    std::string error;    // the reason in words when failed
};

// Loads pages in a headless Chromium, a separate process driven over its
// DevTools pipe, and returns each page's document after its scripts ran.
// One browser serves every Render until Close, so its start (a second or
// more) is paid once per run, not once per page; each page gets a browser
// context of its own, so no cookie or storage passes from one page to the
// next. The browser runs in a process group of its own with a fresh profile
// folder; every way the browser ends (Close, a time-out, a failure, Abort,
// the destructor) kills the whole group and removes the folder, so no
// browser process outlives a check. The folder's name holds this process's
// id, so a folder left by a process that was killed outright is removed at
// the next browser start of any process. Only one thread may call Render
// and Close; Abort may be called from any thread.
//
// The browser reaches the network only through a CRenderProxy of its own,
// which applies the fetcher's rule on internal addresses to every
// connection it makes. Only the listed page, after the redirects of its own
// navigation, is rendered: a page that navigates its window elsewhere
// (script, meta refresh, a form) or whose redirect was refused fails the
// render, saying where it went.
class CPageRenderer {
public:
    explicit CPageRenderer(RenderSettings settings);
    ~CPageRenderer();
    CPageRenderer(const CPageRenderer&) = delete;
    CPageRenderer& operator=(const CPageRenderer&) = delete;

    // Loads url, which must be an http or https address (anything else is
    // refused without starting the browser), and serialises its document
    // once the page has loaded and its scripts have had their settle time,
    // all within the time limit.
    RenderResult Render(const std::string& url);
    // Ends the browser; the next Render starts another.
    void Close();
    // Kills the browser, ending a render under way at once, and makes later
    // renders end at once until ResetAbort is called.
    void Abort();
    void ResetAbort();

    // The browser's process group while it runs, else 0: the processes a
    // check may leave behind are the members of this group.
    pid_t ProcessGroup() const;

    // The browser's executable: browser when given (empty when that is not
    // executable), else chromium-headless-shell or chromium on PATH.
    static std::string FindBrowser(const std::string& browser);

private:
    using Clock = std::chrono::steady_clock;
    // Each returns why it failed, or nothing when it did not.
    using Failure = std::optional<std::string>;

    Failure Start();
    Failure Load(const std::string& url, Clock::time_point deadline, std::string& document);
    Failure LoadSteps(const std::string& url, Clock::time_point deadline, std::string& document);
    // Follows the main frame's navigations in the DevTools events.
    void NoteEvent(const nlohmann::json& message);
    Failure Call(const std::string& method, const nlohmann::json& params,
                 const std::string& session, Clock::time_point deadline, nlohmann::json& result);
    Failure AwaitEvent(const std::string& method, Clock::time_point deadline);
    Failure Read(Clock::time_point deadline, nlohmann::json& message);
    bool Aborted() const;
    // True, and the browser's remains cleared away, when the browser has
    // ended since the last page (killed with the thread that started it).
    bool BrowserEnded();

    const RenderSettings m_settings;
    int m_pipe = -1; // our end of the socket pair on the browser's fds 3 and 4
    std::string m_buffer;
    int m_nextId = 0;
    std::set<std::string> m_seenEvents; // events of the page under way
    std::string m_mainFrame;            // the page's frame id, its target's id
    std::string m_mainFrameUrl;         // the document the main frame shows
    std::string m_leftFor;              // where the page navigated after its own load
    std::filesystem::path m_profile;
    std::unique_ptr<CRenderProxy> m_proxy; // lives exactly as long as the browser

    mutable std::mutex m_lock; // guards the two below, so Abort never kills a reused group
    pid_t m_pid = 0;
    bool m_abort = false;
};
