#include "tests/support/LoopbackServer.h"

#include <stdexcept>

LoopbackServer::~LoopbackServer() {
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void LoopbackServer::Start() {
    if (m_port == 0)
        m_port = m_server->bind_to_any_port(m_address);
    else if (!m_server->bind_to_port(m_address, m_port))
        throw std::runtime_error("cannot listen on " + m_address + ":" + std::to_string(m_port));
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::yield();
}

std::string LoopbackServer::Url(const std::string& path) const {
    return m_scheme + "://" + m_address + ":" + std::to_string(m_port) + path;
}

std::wstring LoopbackServer::WideUrl(const std::string& path) const {
    const std::string url = Url(path);
    return std::wstring(url.begin(), url.end());
}

void LoopbackServer::Page(const std::string& path, const std::string& body) {
    m_server->Get(path, [body](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "text/html");
    });
}

// The server library is built without ThreadSanitizer, so the sanitizer
// cannot see how its threads hand over the function-local statics they
// initialise on first use; when two servers, or two requests, are served at
// once it reports the first read from another thread as a race. Code of this
// project that the tests run is still checked in full.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}

int ClosedLoopbackPort() {
    LoopbackServer closed;
    closed.Start();
    return closed.port();
}
