#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP proxy on 127.0.0.1 with a free port, for tests of what a fetcher
// asks a proxy for. It opens tunnels (CONNECT host:port) and forwards plain
// requests (GET http://host:port/path, one per connection), each connection
// on a thread of its own so that a kept-alive one does not hold the next.
class ForwardProxy {
public:
    ForwardProxy();
    ~ForwardProxy();
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    // "http://127.0.0.1:PORT", as a proxy variable names it.
    std::string Url() const;
    // The host:port of each request, in the order they came.
    std::vector<std::string> Targets() const;

private:
    void Serve();
    void Relay(int client);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_targets;
    std::vector<std::thread> m_relays; // touched by the serving thread only
    std::thread m_thread;
};
