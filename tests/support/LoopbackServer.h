#pragma once

#include <httplib.h>

#include <string>
#include <thread>

// An HTTP server on a loopback address (127.0.0.1 unless given; Linux
// answers on all of 127/8, so tests can stand for several hosts) with a free
// port, running on its own thread for the life of the object. Register
// routes on server() before Start().
class LoopbackServer {
public:
    explicit LoopbackServer(std::string address = "127.0.0.1") : m_address(std::move(address)) {}
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return m_server; }
    void Start();
    int port() const { return m_port; }
    // "http://ADDRESS:PORT" followed by path.
    std::string Url(const std::string& path) const;
    std::wstring WideUrl(const std::string& path) const;

    // Serves body as text/html at path.
    void Page(const std::string& path, const std::string& body);

private:
    const std::string m_address;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A port on 127.0.0.1 where nothing listens: one a server had a moment ago,
// so a connection to it is refused.
int ClosedLoopbackPort();
