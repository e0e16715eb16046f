#include "engine/PageRenderer.h"

#include "engine/HttpAddress.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A document larger than this is not judged: the download's own size cap
// is far below it, so such a page is built to exhaust memory.
constexpr std::size_t kMaxMessageBytes = std::size_t{64} * 1024 * 1024;

// How many milliseconds a killed browser's group may take to be gone.
constexpr int kReapWaits = 2000;

// Flags that keep a browser without network access from waiting on its
// maker's services, and a check from leaving anything behind.
constexpr const char* kQuietFlags[] = {
    "--headless",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--disable-default-apps",
    "--disable-extensions",
    "--no-default-browser-check",
    "--disable-breakpad",
    "--disable-crash-reporter",
    "--disable-gpu",
    "--remote-debugging-pipe",
};

// Flags that leave the proxy the browser's only way out: loopback addresses
// go through it too, no QUIC (UDP, which an HTTP proxy does not carry), no
// WebRTC but through the proxy, and no name looked up by the browser itself
// (a lookup alone can reach a server of the user's network). The proxy's
// own address is a number and needs no lookup.
constexpr const char* kProxyFlags[] = {
    "--proxy-bypass-list=<-loopback>",
    "--disable-quic",
    "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
    "--dns-prefetch-disable",
    "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
};

// A profile folder is named after this prefix and the id of the process
// that made it, so a folder whose process is gone can be told apart.
constexpr std::string_view kProfilePrefix = "veltrane-browser-";

bool IsExecutable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0 && !fs::is_directory(path);
}

std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (IsExecutable(candidate))
            return candidate;
    }
    return {};
}

std::string Seconds(std::chrono::milliseconds time) {
    const long long tenths = (time.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
           " s";
}

// In the child between fork and exec only async-signal-safe calls are
// allowed: everything is prepared before the fork.
[[noreturn]] void ExecBrowser(int pipe, const std::vector<char*>& argv) {
    ::setpgid(0, 0);
    // Should this program die without ending the browser, the browser dies too.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The browser reads commands on fd 3 and writes answers on fd 4. The
    // copy above both keeps dup2 from being a no-op that would leave
    // close-on-exec set when the socket already is fd 3 or 4.
    const int high = ::fcntl(pipe, F_DUPFD, 10);
    const int null = ::open("/dev/null", O_RDWR);
    if (high < 0 || null < 0 || ::dup2(high, 3) < 0 || ::dup2(high, 4) < 0 || ::dup2(null, 0) < 0 ||
        ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0)
        ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// While a browser runs, its helpers whose parent dies are handed to this
// process, not to init, so that they are reaped at once when the browser is
// ended: an init that reaps slowly would leave them in the browser's group.
// The adoption is on only while some browser runs, so that other programs
// this process starts (a desktop's URL opener) and that leave orphans
// behind are left to init as before.
void AdoptOrphans(bool browserStarted) {
    static std::mutex lock;
    static int browsers = 0;
    std::lock_guard guard(lock);
    browsers += browserStarted ? 1 : -1;
    if (browsers == (browserStarted ? 1 : 0))
        ::prctl(PR_SET_CHILD_SUBREAPER, browserStarted ? 1 : 0);
}

// The browser's helpers outlive it by a moment when it is killed; this
// process has adopted them, so it can wait for the last one.
void ReapGroup(pid_t group) {
    for (int wait = 0; wait < kReapWaits; ++wait) {
        while (::waitpid(-group, nullptr, WNOHANG) > 0) {
        }
        if (::kill(-group, 0) != 0)
            return; // no member left
        ::usleep(1000);
    }
}

// The process id in the name of a profile folder; 0 for any other name.
pid_t ProfileOwner(const std::string& name) {
    if (!name.starts_with(kProfilePrefix))
        return 0;
    const std::size_t start = kProfilePrefix.size();
    const std::size_t dash = name.find('-', start);
    const std::string digits = name.substr(start, dash == std::string::npos ? 0 : dash - start);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return static_cast<pid_t>(std::stol(digits));
}

// Removes the profile folders of this user whose process no longer runs:
// left by a process killed outright (SIGKILL, a crash, a power cut), whose
// own clean-up never ran. A folder of a process that still runs is its
// browser's, in use.
void RemoveStaleProfiles(const fs::path& temp) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp, error)) {
        const pid_t owner = ProfileOwner(entry.path().filename().string());
        struct stat info = {};
        if (owner <= 0 || ::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

// "scheme://host:port" of an address, which is all the evidence names of a
// place the page went to: the rest may be long, or carry the page's data.
std::string OriginOf(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url.substr(0, url.find_first_of("?#"));
    return url.substr(0, url.find_first_of("/?#", scheme + 3));
}

} // namespace

CPageRenderer::CPageRenderer(RenderSettings settings) : m_settings(std::move(settings)) {}

CPageRenderer::~CPageRenderer() {
    Close();
}

std::string CPageRenderer::FindBrowser(const std::string& browser) {
    if (!browser.empty())
        return IsExecutable(browser) ? browser : std::string();
    for (const char* name : {"chromium-headless-shell", "chromium"})
        if (std::string found = OnPath(name); !found.empty())
            return found;
    return {};
}

RenderResult CPageRenderer::Render(const std::string& url) {
    RenderResult result;
    const Clock::time_point deadline = Clock::now() + m_settings.timeLimit;
    Failure failure;
    if (!HasHttpScheme(url))
        failure = "only http and https addresses are rendered";
    else if (::geteuid() == 0 && !m_settings.allowNoSandbox)
        failure = "refused as root: the browser's sandbox cannot run for root (allow it with "
                  "--render-no-sandbox or VELTRANE_RENDER_NO_SANDBOX=1)";
    else if (m_pipe < 0 || BrowserEnded())
        failure = Start();
    if (!failure)
        failure = Load(url, deadline, result.document);
    if (Aborted()) {
        Close();
        return {RenderResult::Ending::Aborted, {}, {}};
    }
    if (failure) {
        // A browser that failed once is not trusted with the next page.
        Close();
        result.document.clear();
        result.error = *failure;
        return result;
    }
    result.ending = RenderResult::Ending::Rendered;
    return result;
}

CPageRenderer::Failure CPageRenderer::Start() {
    const std::string browser = FindBrowser(m_settings.browser);
    if (browser.empty())
        return "no browser";
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    RemoveStaleProfiles(temp);
    std::string folder =
        (temp / (std::string(kProfilePrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (error || !::mkdtemp(folder.data()))
        return "cannot make the browser's profile folder";
    m_profile = folder;
    m_proxy = std::make_unique<CRenderProxy>(m_settings.isInternal);
    const int port = m_proxy->Start();
    if (port == 0)
        return "cannot start the browser's proxy";

    std::vector<std::string> args = {browser};
    args.insert(args.end(), std::begin(kQuietFlags), std::end(kQuietFlags));
    args.insert(args.end(), std::begin(kProxyFlags), std::end(kProxyFlags));
    args.push_back("--proxy-server=http://127.0.0.1:" + std::to_string(port));
    args.push_back("--user-data-dir=" + folder);
    if (::geteuid() == 0)
        args.push_back("--no-sandbox"); // only reached when allowed
    args.push_back("about:blank");
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return "cannot talk to the browser: " + std::system_category().message(errno);
    std::lock_guard lock(m_lock);
    if (m_abort) {
        ::close(ends[0]);
        ::close(ends[1]);
        return "stopped";
    }
    const pid_t pid = ::fork();
    if (pid == 0)
        ExecBrowser(ends[1], argv);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return "cannot start the browser: " + std::system_category().message(errno);
    }
    // Set here too, so the group exists before any kill of it can come.
    ::setpgid(pid, pid);
    AdoptOrphans(true);
    m_pid = pid;
    m_pipe = ends[0];
    m_buffer.clear();
    return std::nullopt;
}

CPageRenderer::Failure CPageRenderer::Load(const std::string& url, Clock::time_point deadline,
                                           std::string& document) {
    m_mainFrameUrl.clear();
    m_leftFor.clear();
    m_proxy->BeginPage(url);
    Failure failure = LoadSteps(url, deadline, document);
    // A redirect of the page's own navigation that the proxy refused shows
    // the refusal, not the page.
    if (m_leftFor.empty() && !m_mainFrameUrl.empty() && m_proxy->Refused(m_mainFrameUrl))
        m_leftFor = m_mainFrameUrl;
    if (!m_leftFor.empty()) {
        document.clear();
        return "the render left for " + OriginOf(m_leftFor);
    }
    return failure;
}

CPageRenderer::Failure CPageRenderer::LoadSteps(const std::string& url, Clock::time_point deadline,
                                                std::string& document) {
    json result;
    Failure failure = Call("Target.createBrowserContext", json::object(), "", deadline, result);
    if (failure)
        return failure;
    const std::string context = result.value("browserContextId", "");
    failure = Call("Target.createTarget", {{"url", "about:blank"}, {"browserContextId", context}},
                   "", deadline, result);
    if (failure)
        return failure;
    // A page's main frame has its target's id.
    m_mainFrame = result.value("targetId", "");
    failure = Call("Target.attachToTarget", {{"targetId", m_mainFrame}, {"flatten", true}}, "",
                   deadline, result);
    const std::string session = failure ? "" : result.value("sessionId", "");
    m_seenEvents.clear();
    if (!failure)
        failure = Call("Page.enable", json::object(), session, deadline, result);
    if (!failure)
        failure = Call("Page.navigate", {{"url", url}}, session, deadline, result);
    if (!failure && result.contains("errorText"))
        failure = "the page did not load: " + result.value("errorText", "");
    if (!failure)
        failure = AwaitEvent("Page.loadEventFired", deadline);
    if (!failure)
        failure = Call(
            "Emulation.setVirtualTimePolicy",
            {{"policy", "pauseIfNetworkFetchesPending"}, {"budget", m_settings.settleTime.count()}},
            session, deadline, result);
    if (!failure)
        failure = AwaitEvent("Emulation.virtualTimeBudgetExpired", deadline);
    if (!failure)
        failure =
            Call("Runtime.evaluate",
                 {{"expression", "document.documentElement.outerHTML"}, {"returnByValue", true}},
                 session, deadline, result);
    if (!failure) {
        const json& value = result["result"]["value"];
        if (!value.is_string())
            return "the page has no document";
        document = value.get<std::string>();
    }
    if (!failure)
        failure = Call("Target.disposeBrowserContext", {{"browserContextId", context}}, "",
                       deadline, result);
    return failure;
}

CPageRenderer::Failure CPageRenderer::Call(const std::string& method, const json& params,
                                           const std::string& session, Clock::time_point deadline,
                                           json& result) {
    const int id = ++m_nextId;
    json command = {{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty())
        command["sessionId"] = session;
    const std::string text = command.dump() + '\0';
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t n = ::send(m_pipe, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::string("the browser ended");
        sent += static_cast<std::size_t>(n);
    }
    json message;
    while (true) {
        if (Failure failure = Read(deadline, message))
            return failure;
        if (message.value("id", 0) != id)
            continue;
        if (message.contains("error"))
            return "the browser refused " + method + ": " +
                   message["error"].value("message", std::string("no reason given"));
        result = std::move(message["result"]);
        return std::nullopt;
    }
}

CPageRenderer::Failure CPageRenderer::AwaitEvent(const std::string& method,
                                                 Clock::time_point deadline) {
    json message;
    // A page that left needs no more waiting: its render fails.
    while (!m_seenEvents.contains(method) && m_leftFor.empty())
        if (Failure failure = Read(deadline, message))
            return failure;
    return std::nullopt;
}

CPageRenderer::Failure CPageRenderer::Read(Clock::time_point deadline, json& message) {
    while (true) {
        if (const std::size_t end = m_buffer.find('\0'); end != std::string::npos) {
            message = json::parse(std::string_view(m_buffer).substr(0, end), nullptr, false);
            m_buffer.erase(0, end + 1);
            if (message.is_discarded() || !message.is_object())
                return std::string("the browser sent something that is not DevTools JSON");
            if (message.contains("method"))
                NoteEvent(message);
            return std::nullopt;
        }
        if (m_buffer.size() > kMaxMessageBytes)
            return std::string("the rendered page is too large");
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return "time-out after " + Seconds(m_settings.timeLimit);
        pollfd ready = {m_pipe, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR)
            return std::string("cannot talk to the browser");
        if (polled <= 0)
            continue;
        char chunk[65536];
        const ssize_t n = ::recv(m_pipe, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::string("the browser ended");
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void CPageRenderer::NoteEvent(const json& message) {
    const std::string method = message.value("method", "");
    m_seenEvents.insert(method);
    const json params = message.value("params", json::object());
    if (!params.is_object() || !m_leftFor.empty())
        return;
    if (method == "Page.frameNavigated") {
        const json frame = params.value("frame", json::object());
        if (!frame.is_object() || frame.contains("parentId"))
            return;
        const std::string url = frame.value("unreachableUrl", frame.value("url", ""));
        // The tab's first document is the blank one it was made with.
        if (m_mainFrameUrl.empty() && url == "about:blank")
            return;
        // A second document in the main frame is a navigation of the page:
        // within its own origin (a language page, a consent step) it is still
        // the listed site speaking, elsewhere it is not.
        if (!m_mainFrameUrl.empty() && OriginOf(url) != OriginOf(m_mainFrameUrl))
            m_leftFor = url;
        m_mainFrameUrl = url;
    } else if ((method == "Page.frameRequestedNavigation" ||
                method == "Page.frameScheduledNavigation") &&
               params.value("frameId", "") == m_mainFrame && !m_mainFrameUrl.empty()) {
        // Seen before the new document arrives, or when it never does.
        const std::string url = params.value("url", "");
        if (OriginOf(url) != OriginOf(m_mainFrameUrl))
            m_leftFor = url;
    }
}

void CPageRenderer::Close() {
    pid_t pid = 0;
    {
        std::lock_guard lock(m_lock);
        pid = m_pid;
        if (pid > 0)
            ::kill(-pid, SIGKILL);
        m_pid = 0;
    }
    if (pid > 0) {
        ReapGroup(pid);
        AdoptOrphans(false);
    }
    m_proxy.reset();
    if (m_pipe >= 0)
        ::close(m_pipe);
    m_pipe = -1;
    m_buffer.clear();
    if (!m_profile.empty()) {
        std::error_code ignored;
        fs::remove_all(m_profile, ignored);
        m_profile.clear();
    }
}

bool CPageRenderer::BrowserEnded() {
    {
        std::lock_guard lock(m_lock);
        if (m_pid <= 0 || ::waitpid(m_pid, nullptr, WNOHANG) != m_pid)
            return false;
    }
    Close(); // its helpers may still be running in its group
    return true;
}

void CPageRenderer::Abort() {
    std::lock_guard lock(m_lock);
    m_abort = true;
    if (m_pid > 0)
        ::kill(-m_pid, SIGKILL);
}

void CPageRenderer::ResetAbort() {
    std::lock_guard lock(m_lock);
    m_abort = false;
}

bool CPageRenderer::Aborted() const {
    std::lock_guard lock(m_lock);
    return m_abort;
}

pid_t CPageRenderer::ProcessGroup() const {
    std::lock_guard lock(m_lock);
    return m_pid;
}
