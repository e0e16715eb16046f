#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// A session bus of the test's own: a dbus-daemon started for the life of the
// object, so a test can point DBUS_SESSION_BUS_ADDRESS at it without
// touching the user's desktop. started() is false (and why() says why)
// where no dbus-daemon can be run.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool started() const { return !m_address.empty(); }
    const std::string& why() const { return m_why; }
    const std::string& address() const { return m_address; }

private:
    pid_t m_daemon = -1;
    std::string m_address;
    std::string m_why;
};

// One call of Notify as the service received it.
struct ReceivedNotification {
    std::string appName;
    std::string icon;
    std::string title;
    std::string text;
    std::string desktopEntry; // the "desktop-entry" hint
};

// A freedesktop notification service on a bus, answering every Notify call
// as a desktop's would and keeping what it received. Runs on a thread of its
// own from construction to destruction.
class FakeNotificationService {
public:
    explicit FakeNotificationService(const std::string& busAddress);
    ~FakeNotificationService();
    FakeNotificationService(const FakeNotificationService&) = delete;
    FakeNotificationService& operator=(const FakeNotificationService&) = delete;

    // Whether it owns the service's name on the bus.
    bool ready() const { return m_ready; }
    std::vector<ReceivedNotification> Received();

private:
    void Serve(const std::string& busAddress);

    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<ReceivedNotification> m_received;
    std::thread m_thread;
};
