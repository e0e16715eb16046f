/*
 * Hands out list indices so that no host has more than m_perHost running. A host stands in
 * m_ready, paired with its first waiting index, only while it has room, has work waiting and is
 * not held. With two per host and hosts a, a, a, taking 0 enters 1, and taking 1 fills the host,
 * so 2 becomes ready at the next Release. Each index taken must be released once.
 */
#include "engine/HostScheduler.h"

#include <algorithm>
#include <unordered_map>

// A limit of 0 is raised to 1, since otherwise no host would ever become ready.
CHostScheduler::CHostScheduler(const std::vector<std::string>& hosts, std::size_t perHost)
    : m_perHost(std::max<std::size_t>(perHost, 1)), m_waiting(hosts.size()) {
    std::unordered_map<std::string, std::size_t> numbers;
    m_hostOf.reserve(hosts.size());
    for (std::size_t index = 0; index < hosts.size(); ++index) {
        const auto [it, added] = numbers.try_emplace(hosts[index], m_hosts.size());
        if (added)
            m_hosts.emplace_back();
        m_hosts[it->second].waiting.push_back(index);
        m_hostOf.push_back(it->second);
    }
    for (std::size_t host = 0; host < m_hosts.size(); ++host)
        MarkReadyIfRoom(host);
}

std::optional<std::size_t> CHostScheduler::Take() {
    if (m_ready.empty())
        return std::nullopt;
    const auto [index, host] = *m_ready.begin();
    m_ready.erase(m_ready.begin());
    Host& entry = m_hosts[host];
    entry.waiting.pop_front();
    ++entry.running;
    --m_waiting;
    MarkReadyIfRoom(host);
    return index;
}

void CHostScheduler::Release(std::size_t index) {
    const std::size_t host = m_hostOf[index];
    Host& entry = m_hosts[host];
    // A host that was not full is already in m_ready if it has work and is not held.
    const bool wasFull = entry.running == m_perHost;
    --entry.running;
    if (wasFull)
        MarkReadyIfRoom(host);
}

void CHostScheduler::Hold(std::size_t index) {
    const std::size_t host = m_hostOf[index];
    Host& entry = m_hosts[host];
    entry.held = true;
    // The pair matches the entry because Take renews it whenever the front of waiting changes.
    if (!entry.waiting.empty())
        m_ready.erase({entry.waiting.front(), host});
}

void CHostScheduler::Unhold(std::size_t index) {
    const std::size_t host = m_hostOf[index];
    m_hosts[host].held = false;
    MarkReadyIfRoom(host);
}

void CHostScheduler::MarkReadyIfRoom(std::size_t host) {
    const Host& entry = m_hosts[host];
    if (entry.running < m_perHost && !entry.waiting.empty() && !entry.held)
        m_ready.emplace(entry.waiting.front(), host);
}
