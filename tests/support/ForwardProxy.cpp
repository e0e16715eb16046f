#include "tests/support/ForwardProxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <stdexcept>
#include <string_view>

namespace {

// How often waiting loops look at the stop flag.
constexpr int kPollMilliseconds = 20;
constexpr std::size_t kMaxRequestHead = 64 * 1024;
constexpr auto kRequestWait = std::chrono::seconds(5);

// The request head, with whatever came after it; empty when none arrived.
std::string ReadHead(int fd, const std::atomic<bool>& stopping) {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
        if (stopping || std::chrono::steady_clock::now() > deadline)
            return {};
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, kPollMilliseconds) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return {};
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head.find("\r\n\r\n") == std::string::npos ? std::string() : head;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// A connection to host:port (an IPv6 host in brackets); -1 when none.
int Connect(const std::string& target) {
    const std::size_t colon = target.rfind(':');
    if (colon == std::string::npos)
        return -1;
    std::string host = target.substr(0, colon);
    if (host.size() > 2 && host.front() == '[')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), target.substr(colon + 1).c_str(), &hints, &found) != 0)
        return -1;
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

// Copies bytes both ways until either side ends or the proxy stops.
void Splice(int a, int b, const std::atomic<bool>& stopping) {
    std::array<pollfd, 2> ends{{{a, POLLIN, 0}, {b, POLLIN, 0}}};
    while (!stopping) {
        if (::poll(ends.data(), ends.size(), kPollMilliseconds) <= 0)
            continue;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            if (ends[i].revents == 0)
                continue;
            char buffer[16384];
            const ssize_t got = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
            if (got <= 0 ||
                !SendAll(ends[1 - i].fd, std::string_view(buffer, static_cast<std::size_t>(got))))
                return;
        }
    }
}

} // namespace

ForwardProxy::ForwardProxy() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

ForwardProxy::~ForwardProxy() {
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
}

std::string ForwardProxy::Url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> ForwardProxy::Targets() const {
    const std::lock_guard lock(m_mutex);
    return m_targets;
}

void ForwardProxy::Serve() {
    while (!m_stopping) {
        pollfd entry{m_listener, POLLIN, 0};
        if (::poll(&entry, 1, kPollMilliseconds) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            m_relays.emplace_back([this, client] {
                Relay(client);
                ::close(client);
            });
    }
    for (std::thread& relay : m_relays)
        relay.join();
}

void ForwardProxy::Relay(int client) {
    std::string head = ReadHead(client, m_stopping);
    const std::size_t space = head.find(' ');
    const std::size_t secondSpace = head.find(' ', space + 1);
    if (space == std::string::npos || secondSpace == std::string::npos)
        return;
    const std::string method = head.substr(0, space);
    std::string target = head.substr(space + 1, secondSpace - space - 1);
    const bool tunnel = method == "CONNECT";
    if (!tunnel) {
        // GET http://host:port/path: the path goes to host:port.
        constexpr std::string_view kScheme = "http://";
        if (!target.starts_with(kScheme))
            return;
        const std::size_t slash = target.find('/', kScheme.size());
        const std::string path = slash == std::string::npos ? "/" : target.substr(slash);
        target = target.substr(kScheme.size(), slash - kScheme.size());
        // One request per connection: the server closes after its answer,
        // so the client's next request, perhaps for another host, comes on
        // a connection of its own.
        const std::size_t lineEnd = head.find("\r\n");
        head = method + " " + path + head.substr(secondSpace, lineEnd + 2 - secondSpace) +
               "Connection: close\r\n" + head.substr(lineEnd + 2);
    }
    {
        const std::lock_guard lock(m_mutex);
        m_targets.push_back(target);
    }
    const int upstream = Connect(target);
    if (upstream < 0) {
        SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    const bool sent = tunnel ? SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n")
                             : SendAll(upstream, head);
    if (sent)
        Splice(client, upstream, m_stopping);
    ::close(upstream);
}
