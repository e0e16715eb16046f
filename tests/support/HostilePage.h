#pragma once

#include "tests/support/LoopbackServer.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

// A page the parser would work on for minutes: one element with 200,000
// attributes (1.8 MB), whose duplicate check libtidy makes in time with the
// square of their number, then the given anchor. A parse of it is bounded
// at 8 s of processor time, so whatever ends it sooner was a stop from
// outside. Served at a path of a loopback server; a test can wait until a
// process is parsing it, to stop the parse under way.
class HostilePage {
public:
    // Serves the page at path; register before server.Start().
    HostilePage(LoopbackServer& server, const std::string& path, const std::string& anchor);

    // Waits until the page was asked for and, from then on, the process
    // has used `work` of processor time: the parse is then under way, as
    // nothing else in the process does more than wait. False when that
    // takes longer than limit.
    bool WaitUntilParsing(pid_t process, std::chrono::milliseconds work,
                          std::chrono::seconds limit = std::chrono::seconds(60)) const;

private:
    std::shared_ptr<std::atomic<bool>> m_served = std::make_shared<std::atomic<bool>>(false);
};

// The processor time a process has used so far (user and system), read
// from /proc; zero when it cannot be read.
std::chrono::milliseconds ProcessorTime(pid_t process);
