#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

// An HTTP server on a loopback address (127.0.0.1 unless given; Linux
// answers on all of 127/8, so tests can stand for several hosts) with a free
// port, running on its own thread for the life of the object; or an https
// server on 127.0.0.1 with the certificate and key in the given files.
// Register routes on server() before Start().
class LoopbackServer {
public:
    struct TlsFiles {
        std::string certificate;
        std::string key;
    };

    // A port of 0 is any free one; a given port lets servers on two
    // addresses stand for one host whose name moves from one to the other.
    explicit LoopbackServer(std::string address = "127.0.0.1", int port = 0)
        : m_address(std::move(address)), m_server(std::make_unique<httplib::Server>()),
          m_port(port) {}
    explicit LoopbackServer(const TlsFiles& tls)
        : m_scheme("https"), m_address("127.0.0.1"),
          m_server(std::make_unique<httplib::SSLServer>(tls.certificate.c_str(), tls.key.c_str())) {
    }
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *m_server; }
    void Start();
    int port() const { return m_port; }
    // "SCHEME://ADDRESS:PORT" followed by path.
    std::string Url(const std::string& path) const;
    std::wstring WideUrl(const std::string& path) const;

    // Serves body as text/html at path.
    void Page(const std::string& path, const std::string& body);

private:
    const std::string m_scheme = "http";
    const std::string m_address;
    const std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A port on 127.0.0.1 where nothing listens: one a server had a moment ago,
// so a connection to it is refused.
int ClosedLoopbackPort();
