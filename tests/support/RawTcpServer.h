#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

// One accepted connection of a RawTcpServer, for answers no HTTP library
// would give: cut off, stalled, endless or not HTTP at all.
class RawConnection {
public:
    RawConnection(int fd, const std::atomic<bool>& stopping) : m_fd(fd), m_stopping(stopping) {}

    // Reads up to the blank line that ends a request's head; false when the
    // client sent none within a few seconds.
    bool ReadRequestHead();
    // Sends all bytes; false once the client has gone.
    bool Send(std::string_view bytes);
    // Waits until the server stops or limit has passed, sending nothing.
    void Hold(std::chrono::milliseconds limit);
    // Ends the connection with a TCP reset instead of an orderly close.
    void Reset();
    bool Stopping() const { return m_stopping; }

private:
    int m_fd;
    const std::atomic<bool>& m_stopping;
};

// A TCP server on a loopback address (127.0.0.1 unless given) with a free port. Each connection is
// handed to the handler on the server's thread, one at a time, and closed after it.
class RawTcpServer {
public:
    using Handler = std::function<void(RawConnection&)>;

    explicit RawTcpServer(Handler handler, std::string address = "127.0.0.1");
    ~RawTcpServer();
    RawTcpServer(const RawTcpServer&) = delete;
    RawTcpServer& operator=(const RawTcpServer&) = delete;

    int port() const { return m_port; }
    // "SCHEME://ADDRESS:PORT" followed by path.
    std::wstring WideUrl(const std::string& scheme, const std::string& path) const;
    int Connections() const { return m_connections; }

private:
    void Serve();

    Handler m_handler;
    const std::string m_address;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};
