#include "tests/support/PrivateSessionBus.h"

#include <dbus/dbus.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kService = "org.freedesktop.Notifications";

// Reads the bus address the daemon prints on its first line.
std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

std::string StringAt(DBusMessageIter* iter) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRING)
        return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(iter, &text);
    return text;
}

// The "desktop-entry" value of the hints a{sv} at iter.
std::string DesktopEntryHint(DBusMessageIter* hints) {
    DBusMessageIter entries;
    dbus_message_iter_recurse(hints, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        DBusMessageIter value;
        dbus_message_iter_recurse(&entries, &entry);
        const std::string key = StringAt(&entry);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &value);
        if (key == "desktop-entry")
            return StringAt(&value);
    }
    return {};
}

// The arguments of Notify: app_name u app_icon summary body as hints i.
ReceivedNotification NotificationOf(DBusMessage* call) {
    ReceivedNotification received;
    DBusMessageIter args;
    if (!dbus_message_iter_init(call, &args))
        return received;
    std::string* const strings[] = {&received.appName, nullptr, &received.icon, &received.title,
                                    &received.text};
    for (std::string* target : strings) {
        if (target)
            *target = StringAt(&args);
        dbus_message_iter_next(&args);
    }
    dbus_message_iter_next(&args); // the actions
    received.desktopEntry = DesktopEntryHint(&args);
    return received;
}

} // namespace

PrivateSessionBus::PrivateSessionBus() {
    if (::access(kDaemon, X_OK) != 0) {
        m_why = "dbus-daemon is not installed";
        return;
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        m_why = "no pipe";
        return;
    }
    m_daemon = ::fork();
    if (m_daemon == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::execl(kDaemon, kDaemon, "--session", "--nofork", "--nopidfile", "--print-address=1",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    m_address = ReadLine(pipeEnds[0]);
    ::close(pipeEnds[0]);
    if (m_address.empty())
        m_why = "dbus-daemon did not start";
}

PrivateSessionBus::~PrivateSessionBus() {
    if (m_daemon > 0) {
        ::kill(m_daemon, SIGTERM);
        ::waitpid(m_daemon, nullptr, 0);
    }
}

FakeNotificationService::FakeNotificationService(const std::string& busAddress) {
    m_thread = std::thread([this, busAddress] { Serve(busAddress); });
    // Serve sets m_ready once the name is its own, or m_stop when it cannot
    // have it; the limit is only for a bus that does not answer at all.
    for (int i = 0; i < 1000 && !m_ready && !m_stop; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

FakeNotificationService::~FakeNotificationService() {
    m_stop = true;
    m_thread.join();
}

std::vector<ReceivedNotification> FakeNotificationService::Received() {
    const std::lock_guard lock(m_mutex);
    return m_received;
}

void FakeNotificationService::Serve(const std::string& busAddress) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(busAddress.c_str(), &error);
    if (!bus || !dbus_bus_register(bus, &error) ||
        dbus_bus_request_name(bus, kService, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        dbus_error_free(&error);
        m_stop = true;
        if (bus) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
        return;
    }
    m_ready = true;
    static dbus_uint32_t s_nextId = 1;
    while (!m_stop && dbus_connection_read_write(bus, 20)) {
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            if (dbus_message_is_method_call(message, kService, "Notify")) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_received.push_back(NotificationOf(message));
                }
                DBusMessage* reply = dbus_message_new_method_return(message);
                const dbus_uint32_t id = s_nextId++;
                dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
                dbus_connection_send(bus, reply, nullptr);
                dbus_message_unref(reply);
            }
            dbus_message_unref(message);
        }
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}
