#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Hands out the entries of a list in list order, skipping those whose host
// already has perHost requests running, so one site with hundreds of entries
// is never flooded while entries for other sites wait. Each pick and release
// costs a logarithm of the number of hosts, however the list is made up. Not
// thread-safe: the owner guards it.
class CHostScheduler {
public:
    // hosts holds the host name of each entry, in list order.
    CHostScheduler(const std::vector<std::string>& hosts, std::size_t perHost);

    // The first waiting entry whose host has room, now counted as running;
    // none when every waiting entry's host is full or nothing waits.
    std::optional<std::size_t> Take();
    // The request for the entry taken earlier has ended.
    void Release(std::size_t index);
    // The host of the entry taken earlier is handed out no other entry until
    // Unhold: it asked to be left alone for a while.
    void Hold(std::size_t index);
    void Unhold(std::size_t index);
    bool AllTaken() const { return m_waiting == 0; }

private:
    struct Host {
        std::deque<std::size_t> waiting; // entries in list order
        std::size_t running = 0;
        bool held = false;
    };
    void MarkReadyIfRoom(std::size_t host);

    std::vector<std::size_t> m_hostOf; // entry -> host number
    std::vector<Host> m_hosts;
    // Hosts with room and waiting entries, by their first waiting entry.
    std::set<std::pair<std::size_t, std::size_t>> m_ready;
    std::size_t m_perHost;
    std::size_t m_waiting;
};
