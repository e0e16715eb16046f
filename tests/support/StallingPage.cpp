/*
 * Registers a handler whose chunked body comes from a provider that polls a shared flag until the
 * page is released or its limit passes. Handler and provider hold the state by shared pointer, so
 * it stays valid for a transfer that outlasts the page object. The destructor sets the same flag,
 * which lets such a transfer finish.
 */
#include "tests/support/StallingPage.h"

#include <algorithm>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Sleeps in short steps, so a release is seen within one of them.
template <class State> bool WaitReleased(const State& state, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (!state.released && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    // The flag is read once more, so a release during the last sleep still counts.
    return state.released;
}

} // namespace

StallingPage::StallingPage(LoopbackServer& server, const std::string& path)
    : StallingPage(server, path, Options{}) {}

StallingPage::StallingPage(LoopbackServer& server, const std::string& path, Options options) {
    server.server().Get(path, [state = m_state, options](const httplib::Request&,
                                                         httplib::Response& response) {
        const int active = ++state->active;
        int most = state->mostAtOnce;
        // A failed exchange loads the stored value into most. If another thread has already stored
        // 3, a thread holding 2 reads 3 and stops.
        while (active > most && !state->mostAtOnce.compare_exchange_weak(most, active)) {
        }
        // Not a type the server compresses for a client that accepts it: a
        // compressed stream cut short may hold too little to decode.
        response.set_chunked_content_provider(
            "application/octet-stream", [state, options](size_t, httplib::DataSink& sink) {
                if (!options.head.empty() && !sink.write(options.head.data(), options.head.size()))
                    return false;
                const auto end = std::chrono::steady_clock::now() + options.limit;
                // No tick needs its own branch: waiting 0 ms returns at once, and the loop below
                // would send blanks without a pause.
                if (options.tick == 0ms) {
                    WaitReleased(*state, options.limit);
                } else {
                    // With a tick of 100 ms and a limit of 5 s, at most 50 blanks are sent.
                    while (std::chrono::steady_clock::now() < end &&
                           !WaitReleased(*state, options.tick))
                        if (!sink.write(" ", 1))
                            return false;
                }
                // Ends the body properly, so the client sees a complete response after the limit
                // as well.
                sink.done();
                return true;
            });
        --state->active;
    });
}

StallingPage::~StallingPage() {
    Release();
}

void StallingPage::Release() {
    m_state->released = true;
}

int StallingPage::MostAtOnce() const {
    return m_state->mostAtOnce;
}
