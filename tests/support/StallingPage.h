#pragma once

#include "tests/support/LoopbackServer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

// A page whose transfer does not end on its own. It sends head at once and
// then holds the connection open, sending nothing more, or with a tick one
// blank per tick, so the transfer is slow but never stalls. It ends at
// Release, at the end of this object or when limit has passed, whichever
// comes first, so a failing test cannot keep the server from stopping.
class StallingPage {
public:
    struct Options {
        std::string head;
        std::chrono::milliseconds tick{0};
        std::chrono::milliseconds limit{std::chrono::seconds(5)};
    };

    // Serves the page at path; register before server.Start().
    StallingPage(LoopbackServer& server, const std::string& path, Options options);
    StallingPage(LoopbackServer& server, const std::string& path);
    ~StallingPage();
    StallingPage(const StallingPage&) = delete;
    StallingPage& operator=(const StallingPage&) = delete;

    void Release();
    // The most requests for the page that were being answered at once.
    int MostAtOnce() const;

private:
    struct State {
        std::atomic<bool> released{false};
        std::atomic<int> active{0};
        std::atomic<int> mostAtOnce{0};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
