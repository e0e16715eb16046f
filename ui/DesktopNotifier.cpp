#include "ui/DesktopNotifier.h"

#include "core/SafeText.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

// Let the desktop choose how long the notification stays.
constexpr int kServerTimeout = -1;

} // namespace

void CDesktopNotifier::Notify(const QString& title, const QString& text) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString appId = QStringLiteral(VELTRANE_APP_ID);
    // The icon and the desktop entry share the program's id, so the desktop
    // shows the program's icon and groups the notifications under it.
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), appId);
    // The service reads the body as markup; the text is plain.
    const QString body = QString::fromStdString(NotificationBody(text.toStdString()));
    message << QStringLiteral("Veltrane") << 0u << appId << title << body << QStringList() << hints
            << kServerTimeout;
    QDBusConnection::sessionBus().send(message);
}
