#include "tests/support/RawTcpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// How often waiting loops look at the stop flag.
constexpr auto kPollStep = 20ms;
constexpr std::size_t kMaxRequestHead = 64 * 1024;
constexpr auto kRequestWait = 5s;

bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, static_cast<int>(kPollStep.count())) > 0;
}

} // namespace

bool RawConnection::ReadRequestHead() {
    std::string head;
    const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead) {
        if (m_stopping || std::chrono::steady_clock::now() > deadline)
            return false;
        if (!Readable(m_fd))
            continue;
        char buffer[4096];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head.find("\r\n\r\n") != std::string::npos;
}

bool RawConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (m_stopping)
            return false;
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void RawConnection::Hold(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_stopping && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPollStep);
}

void RawConnection::Reset() {
    // A zero linger time makes close() send RST and drop unsent data.
    const linger abort{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

RawTcpServer::RawTcpServer(Handler handler, std::string address)
    : m_handler(std::move(handler)), m_address(std::move(address)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    socklen_t length = sizeof bound;
    if (m_listener < 0 || ::inet_pton(AF_INET, m_address.c_str(), &bound.sin_addr) != 1 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&bound), length) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        if (m_listener >= 0)
            ::close(m_listener);
        throw std::runtime_error("cannot listen on " + m_address);
    }
    m_port = ntohs(bound.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

RawTcpServer::~RawTcpServer() {
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
}

std::wstring RawTcpServer::WideUrl(const std::string& scheme, const std::string& path) const {
    const std::string url = scheme + "://" + m_address + ":" + std::to_string(m_port) + path;
    return std::wstring(url.begin(), url.end());
}

void RawTcpServer::Serve() {
    while (!m_stopping) {
        if (!Readable(m_listener))
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        RawConnection connection(fd, m_stopping);
        m_handler(connection);
        ::close(fd);
    }
}
