#include "app/DesktopNotice.h"

#include "core/SafeText.h"
#include "core/TextConversion.h"

#include <dbus/dbus.h>

#include <memory>

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kAppName = "Veltrane";
constexpr const char* kAppId = VELTRANE_APP_ID;
// Let the desktop choose how long the notification stays.
constexpr dbus_int32_t kServerTimeout = -1;

struct MessageFree {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageFree>;

// An error of the bus library that frees itself.
class BusError {
public:
    BusError() { dbus_error_init(&m_error); }
    ~BusError() { dbus_error_free(&m_error); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;

    DBusError* Get() { return &m_error; }
    std::string Text() const { return m_error.message ? m_error.message : "unknown error"; }

private:
    DBusError m_error;
};

// The bus library ends the process on text that is not UTF-8. Send makes
// its texts valid first; should the library judge one otherwise, the text
// is replaced rather than the process ended.
const char* Sendable(const std::string& text) {
    return dbus_validate_utf8(text.c_str(), nullptr) ? text.c_str() : "(text that is not UTF-8)";
}

bool AppendString(DBusMessageIter* iter, const char* text) {
    return dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &text);
}

// The hints: the desktop entry shares the program's id, so the desktop
// shows the program's icon and groups the notifications under it.
bool AppendHints(DBusMessageIter* args) {
    DBusMessageIter hints;
    DBusMessageIter entry;
    DBusMessageIter value;
    return dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
           dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           AppendString(&entry, "desktop-entry") &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &value) &&
           AppendString(&value, kAppId) && dbus_message_iter_close_container(&entry, &value) &&
           dbus_message_iter_close_container(&hints, &entry) &&
           dbus_message_iter_close_container(args, &hints);
}

// org.freedesktop.Notifications.Notify(app_name, replaces_id, app_icon,
// summary, body, actions, hints, expire_timeout).
Message NotifyCall(const std::string& title, const std::string& text) {
    Message call(dbus_message_new_method_call(kService, kPath, kService, "Notify"));
    if (!call)
        return nullptr;
    DBusMessageIter args;
    dbus_message_iter_init_append(call.get(), &args);
    const dbus_uint32_t replaces = 0;
    DBusMessageIter actions;
    const bool built = AppendString(&args, kAppName) &&
                       dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
                       AppendString(&args, kAppId) && AppendString(&args, Sendable(title)) &&
                       AppendString(&args, Sendable(text)) &&
                       dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions) &&
                       dbus_message_iter_close_container(&args, &actions) && AppendHints(&args) &&
                       dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &kServerTimeout);
    return built ? std::move(call) : nullptr;
}

} // namespace

CDesktopNotice::CDesktopNotice(std::chrono::milliseconds replyTimeout)
    : m_replyTimeout(replyTimeout) {}

CDesktopNotice::~CDesktopNotice() {
    if (m_bus) {
        dbus_connection_close(m_bus);
        dbus_connection_unref(m_bus);
    }
}

Result<> CDesktopNotice::Connect() {
    if (m_bus)
        return {};
    BusError error;
    // A private connection, so closing it touches no one else's.
    m_bus = dbus_bus_get_private(DBUS_BUS_SESSION, error.Get());
    if (!m_bus)
        return Failure{"no session bus (" + error.Text() + ")"};
    dbus_connection_set_exit_on_disconnect(m_bus, FALSE);
    return {};
}

Result<> CDesktopNotice::Send(const std::string& title, const std::string& text) {
    if (Result<> connected = Connect(); !connected)
        return connected;
    const Message call = NotifyCall(ValidUtf8(title), NotificationBody(text));
    if (!call)
        return Failure{"out of memory"};
    BusError error;
    const Message reply(dbus_connection_send_with_reply_and_block(
        m_bus, call.get(), static_cast<int>(m_replyTimeout.count()), error.Get()));
    if (!reply)
        return Failure{"no notification service on the session bus (" + error.Text() + ")"};
    return {};
}
