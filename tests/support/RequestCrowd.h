#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

// Counts the requests test servers serve at once, on each host and in all.
// Each request is held until `crowd` of them have been served together once
// and the test has let them go (or a few seconds passed, for a checker that
// never sends that many), so that a slow machine reaches the limits too and
// a fast one cannot finish before the test has looked.
class RequestCrowd {
public:
    explicit RequestCrowd(int crowd = 1) : m_crowd(crowd) {}
    RequestCrowd(const RequestCrowd&) = delete;
    RequestCrowd& operator=(const RequestCrowd&) = delete;

    // Called by a host's handler for the whole of a request.
    void Serve(int host) {
        Count(host, +1);
        {
            std::unique_lock lock(m_mutex);
            m_crowded.wait_for(lock, std::chrono::seconds(5),
                               [this] { return m_letGo && m_mostInAll >= m_crowd; });
        }
        Count(host, -1);
    }

    void SetCrowd(int crowd) {
        std::lock_guard lock(m_mutex);
        m_crowd = crowd;
    }
    // Until then requests are held; a crowd that lets them go at once
    // needs no call.
    void HoldUntilLetGo() {
        std::lock_guard lock(m_mutex);
        m_letGo = false;
    }
    void LetGo() {
        std::lock_guard lock(m_mutex);
        m_letGo = true;
        m_crowded.notify_all();
    }

    int MostOnOneHost() {
        std::lock_guard lock(m_mutex);
        return m_mostOnOneHost;
    }
    int MostInAll() {
        std::lock_guard lock(m_mutex);
        return m_mostInAll;
    }

private:
    void Count(int host, int step) {
        std::lock_guard lock(m_mutex);
        m_running[host] += step;
        m_total += step;
        m_mostOnOneHost = std::max(m_mostOnOneHost, m_running[host]);
        m_mostInAll = std::max(m_mostInAll, m_total);
        if (m_mostInAll >= m_crowd)
            m_crowded.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_crowded;
    int m_crowd;
    bool m_letGo = true;
    std::map<int, int> m_running;
    int m_total = 0;
    int m_mostOnOneHost = 0;
    int m_mostInAll = 0;
};
