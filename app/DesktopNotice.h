#pragma once

#include "core/Result.h"

#include <chrono>
#include <string>

// Desktop notifications from the command, through the freedesktop
// notification service on the session bus, as the window sends them. Each
// is sent and its answer awaited, so that a bus without the service is
// known and said, not passed over.
//
// Nothing here fails the command: without a session bus (a cron job, a
// server) or without a notification service on it, Send fails and says
// why; the caller tells the user once.
class CDesktopNotice {
public:
    // replyTimeout: how long the service may take to answer.
    explicit CDesktopNotice(std::chrono::milliseconds replyTimeout = std::chrono::seconds(5));
    ~CDesktopNotice();
    CDesktopNotice(const CDesktopNotice&) = delete;
    CDesktopNotice& operator=(const CDesktopNotice&) = delete;

    // Shows one notification. title is shown as it is, text as plain text:
    // it is sent as NotificationBody makes it, since the service reads the
    // body as markup. Bytes that are not UTF-8 show as U+FFFD.
    Result<> Send(const std::string& title, const std::string& text);

private:
    Result<> Connect();

    const std::chrono::milliseconds m_replyTimeout;
    struct DBusConnection* m_bus = nullptr;
};
