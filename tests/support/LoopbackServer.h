#pragma once

#include <httplib.h>

#include <string>
#include <thread>

// An HTTP server on 127.0.0.1 with a free port, running on its own thread
// for the life of the object. Register routes on server() before Start().
class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return m_server; }
    void Start();
    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" followed by path.
    std::string Url(const std::string& path) const;
    std::wstring WideUrl(const std::string& path) const;

    // Serves body as text/html at path.
    void Page(const std::string& path, const std::string& body);

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};
