#include "engine/RenderProxy.h"

#include "core/AsciiCase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A request head longer than this is not HTTP a browser sends.
constexpr std::size_t kMaxHead = std::size_t{64} * 1024;
// A page that opens more connections than this at once is refused the rest,
// so it cannot make this process start threads without bound.
constexpr int kMaxConnections = 256;
// Longest wait for a connection to a server, and for a byte either way.
constexpr int kConnectMs = 30'000;
constexpr int kIdleMs = 60'000;

enum class Decision {
    Undecided, // no connection to the listed page's host yet
    Deciding,  // the first one is being made
    AllowInternal,
    RefuseInternal,
};

// A host (without brackets, in lower case) and a port, as the proxy was asked
// to reach them.
struct Target {
    std::string host;
    std::string port;

    std::string Key() const { return host + ":" + port; }
};

} // namespace

struct RenderProxyState {
    explicit RenderProxyState(CRenderProxy::IsInternal predicate)
        : isInternal(std::move(predicate)), stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~RenderProxyState() {
        if (listener >= 0)
            ::close(listener);
        if (stop >= 0)
            ::close(stop);
    }
    RenderProxyState(const RenderProxyState&) = delete;
    RenderProxyState& operator=(const RenderProxyState&) = delete;

    const CRenderProxy::IsInternal isInternal;
    int listener = -1;
    const int stop; // readable once the proxy stops
    std::atomic<bool> stopped{false};
    std::atomic<int> connections{0};

    std::mutex lock; // guards the members below
    std::condition_variable decided;
    unsigned page = 0;  // counts BeginPage, so a late decision of an earlier page is dropped
    std::string listed; // the listed page's target key
    Decision decision = Decision::Undecided;
    std::set<std::string> refused;
};

namespace {

std::optional<Target> TargetOfAuthority(std::string_view authority, std::string_view defaultPort) {
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    Target target;
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        target.host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return std::nullopt;
        port = after.empty() ? after : after.substr(1);
    } else {
        const std::size_t colon = authority.rfind(':');
        target.host = authority.substr(0, colon);
        port = colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1);
    }
    if (port.empty())
        port = defaultPort;
    if (target.host.empty() || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    target.host = LowerAscii(target.host);
    target.port = port;
    return target;
}

std::string_view DefaultPort(std::string_view scheme) {
    if (EqualsLowered(scheme, "http") || EqualsLowered(scheme, "ws"))
        return "80";
    if (EqualsLowered(scheme, "https") || EqualsLowered(scheme, "wss"))
        return "443";
    return {};
}

// The target of an absolute address and, in path, what follows its
// authority (at least "/").
std::optional<Target> TargetOfUrl(std::string_view url, std::string* path = nullptr) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view rest = url.substr(schemeEnd + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view tail =
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    if (path)
        *path = tail.starts_with('/') ? std::string(tail) : "/" + std::string(tail);
    return TargetOfAuthority(rest.substr(0, authorityEnd), DefaultPort(url.substr(0, schemeEnd)));
}

std::string AddressText(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof text);
    else if (address->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                    sizeof text);
    return text;
}

// Waits until fd has one of events; false on the proxy's stop or after ms.
bool Await(const RenderProxyState& state, int fd, short events, int ms) {
    pollfd fds[2] = {{fd, events, 0}, {state.stop, POLLIN, 0}};
    while (true) {
        const int ready = ::poll(fds, 2, ms);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && fds[1].revents == 0;
    }
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads up to the blank line that ends the request's head; head holds all
// bytes read, which may go beyond it.
bool ReadHead(const RenderProxyState& state, int client, std::string& head) {
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxHead || !Await(state, client, POLLIN, kIdleMs))
            return false;
        char chunk[8192];
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        head.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

void Answer(int client, std::string_view status, std::string_view reason) {
    SendAll(client,
            "HTTP/1.1 " + std::string(status) +
                "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reason.size()) +
                "\r\nConnection: close\r\n\r\n" + std::string(reason));
}

struct Policy {
    bool refuseInternal = true;
    bool decides = false; // this connection decides the page's rule
    unsigned page = 0;
};

Policy PolicyFor(RenderProxyState& state, const std::string& key) {
    std::unique_lock lock(state.lock);
    // Until the first connection to the listed page has decided, a second
    // one waits for it, so no two can race a name that changes its answer.
    while (state.decision == Decision::Deciding && key == state.listed && !state.stopped)
        state.decided.wait_for(lock, 100ms);
    if (state.decision == Decision::Undecided && key == state.listed) {
        state.decision = Decision::Deciding;
        return {false, true, state.page};
    }
    return {state.decision != Decision::AllowInternal, false, state.page};
}

void Decide(RenderProxyState& state, const Policy& policy, const std::string& connectedTo) {
    std::lock_guard lock(state.lock);
    if (state.page != policy.page || state.decision != Decision::Deciding)
        return;
    if (connectedTo.empty())
        state.decision = Decision::Undecided;
    else
        state.decision =
            state.isInternal(connectedTo) ? Decision::AllowInternal : Decision::RefuseInternal;
    state.decided.notify_all();
}

void NoteRefused(RenderProxyState& state, const std::string& key, const Policy& policy) {
    std::lock_guard lock(state.lock);
    if (state.page == policy.page)
        state.refused.insert(key);
}

int ConnectTo(const RenderProxyState& state, const addrinfo& address) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            address.ai_protocol);
    if (fd < 0)
        return -1;
    int error = 0;
    socklen_t length = sizeof error;
    if ((::connect(fd, address.ai_addr, address.ai_addrlen) == 0 || errno == EINPROGRESS) &&
        Await(state, fd, POLLOUT, kConnectMs) &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 &&
        ::fcntl(fd, F_SETFL, 0) == 0)
        return fd;
    ::close(fd);
    return -1;
}

enum class Reached { Connected, Refused, Failed };

// Resolves the target once and connects to one of the addresses that name
// gave, after checking every one of them.
Reached Connect(RenderProxyState& state, const Target& target, int& upstream) {
    const std::string key = target.Key();
    const Policy policy = PolicyFor(state, key);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found) != 0) {
        Decide(state, policy, {});
        return Reached::Failed;
    }
    bool refused = false;
    for (const addrinfo* a = found; a && policy.refuseInternal && !refused; a = a->ai_next)
        refused = state.isInternal(AddressText(a->ai_addr));
    std::string connectedTo;
    for (const addrinfo* a = found; a && !refused && upstream < 0; a = a->ai_next) {
        upstream = ConnectTo(state, *a);
        if (upstream >= 0)
            connectedTo = AddressText(a->ai_addr);
    }
    ::freeaddrinfo(found);
    if (policy.decides)
        Decide(state, policy, connectedTo);
    if (refused) {
        NoteRefused(state, key, policy);
        return Reached::Refused;
    }
    return upstream >= 0 ? Reached::Connected : Reached::Failed;
}

bool DroppedHeader(std::string_view line) {
    const std::size_t colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    for (const char* hop : {"connection", "proxy-connection", "keep-alive", "proxy-authorization"})
        if (EqualsLowered(name, hop))
            return true;
    return false;
}

// A head with its first line replaced, the headers that concern this one
// connection dropped, and `Connection: close` added.
std::string Rewritten(std::string_view head, const std::string& firstLine) {
    std::string out = firstLine + "\r\n";
    std::size_t start = head.find("\r\n") + 2;
    while (true) {
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos || end == start)
            break;
        const std::string_view line = head.substr(start, end - start);
        if (!DroppedHeader(line))
            out.append(line).append("\r\n");
        start = end + 2;
    }
    return out + "Connection: close\r\n\r\n";
}

// Passes bytes both ways until both sides have ended (a tunnel) or the
// server has (one request). For one request the answer's head is rewritten
// to close, so the browser never sends a second request, meant perhaps for
// another server, down this connection.
void Relay(const RenderProxyState& state, int client, int upstream, bool oneRequest) {
    std::string answerHead;
    bool headDone = !oneRequest;
    pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {state.stop, POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const int ready = ::poll(fds, 3, kIdleMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || fds[2].revents)
            return;
        for (int side = 0; side < 2; ++side) {
            if (fds[side].fd < 0 || fds[side].revents == 0)
                continue;
            const int to = side == 0 ? upstream : client;
            char chunk[65536];
            const ssize_t got = ::recv(fds[side].fd, chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (side == 1 && (oneRequest || !headDone))
                    return;
                ::shutdown(to, SHUT_WR);
                fds[side].fd = -1;
                continue;
            }
            std::string_view bytes(chunk, static_cast<std::size_t>(got));
            if (side == 1 && !headDone) {
                answerHead.append(bytes);
                const std::size_t end = answerHead.find("\r\n\r\n");
                if (end == std::string::npos && answerHead.size() > kMaxHead)
                    return;
                if (end == std::string::npos)
                    continue;
                const std::string status = answerHead.substr(0, answerHead.find("\r\n"));
                answerHead = Rewritten(std::string_view(answerHead).substr(0, end + 2), status) +
                             answerHead.substr(end + 4);
                bytes = answerHead;
                headDone = true;
            }
            if (!SendAll(to, bytes))
                return;
        }
    }
}

void SetSendLimit(int fd) {
    const timeval limit = {kIdleMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void Serve(RenderProxyState& state, int client) {
    std::string head;
    if (!ReadHead(state, client, head))
        return;
    const std::size_t lineEnd = head.find("\r\n");
    const std::string_view line = std::string_view(head).substr(0, lineEnd);
    const std::size_t space = line.find(' ');
    const std::size_t space2 = line.find(' ', space + 1);
    if (space == std::string_view::npos || space2 == std::string_view::npos)
        return Answer(client, "400 Bad Request", "not an HTTP request");
    const std::string_view method = line.substr(0, space);
    const std::string_view target = line.substr(space + 1, space2 - space - 1);
    const bool tunnel = method == "CONNECT";
    std::string path;
    const std::optional<Target> to =
        tunnel ? TargetOfAuthority(target, {})
               : (StartsWithLowered(target, "http://") ? TargetOfUrl(target, &path) : std::nullopt);
    if (!to)
        return Answer(client, "405 Method Not Allowed", "only CONNECT and absolute http requests");
    int upstream = -1;
    const Reached reached = Connect(state, *to, upstream);
    if (reached == Reached::Refused)
        return Answer(client, "403 Forbidden", "refused: an address in the user's own network");
    if (reached == Reached::Failed)
        return Answer(client, "502 Bad Gateway", "cannot connect");
    SetSendLimit(upstream);
    const std::string_view rest = std::string_view(head).substr(head.find("\r\n\r\n") + 4);
    const std::string sent = tunnel ? std::string(rest)
                                    : Rewritten(head, std::string(method) + " " + path + " " +
                                                          std::string(line.substr(space2 + 1))) +
                                          std::string(rest);
    if ((!tunnel || SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n")) &&
        SendAll(upstream, sent))
        Relay(state, client, upstream, !tunnel);
    ::close(upstream);
}

void Accept(const std::shared_ptr<RenderProxyState>& state) {
    while (Await(*state, state->listener, POLLIN, -1)) {
        const int client = ::accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (++state->connections > kMaxConnections) {
            --state->connections;
            ::close(client);
            continue;
        }
        SetSendLimit(client);
        std::thread([state, client] {
            Serve(*state, client);
            ::close(client);
            --state->connections;
        }).detach();
    }
}

} // namespace

CRenderProxy::CRenderProxy(IsInternal isInternal)
    : m_state(std::make_shared<RenderProxyState>(std::move(isInternal))) {}

CRenderProxy::~CRenderProxy() {
    Stop();
}

int CRenderProxy::Start() {
    RenderProxyState& state = *m_state;
    // Non-blocking, so that a connection gone between poll and accept does
    // not leave the acceptor waiting where Stop cannot reach it.
    state.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (state.stop < 0 || state.listener < 0 ||
        ::bind(state.listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(state.listener, 64) != 0 ||
        ::getsockname(state.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    m_acceptor = std::thread(Accept, m_state);
    return ntohs(address.sin_port);
}

void CRenderProxy::Stop() {
    if (m_state->stopped.exchange(true))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_state->stop, &one, sizeof one);
    if (m_acceptor.joinable())
        m_acceptor.join();
    if (m_state->listener >= 0)
        ::close(m_state->listener);
    m_state->listener = -1;
}

void CRenderProxy::BeginPage(const std::string& url) {
    const std::optional<Target> target = TargetOfUrl(url);
    std::lock_guard lock(m_state->lock);
    ++m_state->page;
    m_state->listed = target ? target->Key() : std::string();
    m_state->decision = Decision::Undecided;
    m_state->refused.clear();
    m_state->decided.notify_all();
}

bool CRenderProxy::Refused(const std::string& url) const {
    const std::optional<Target> target = TargetOfUrl(url);
    std::lock_guard lock(m_state->lock);
    return target && m_state->refused.contains(target->Key());
}
