#include "ui/CheckSettings.h"

#include "storage/WindowPlacement.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>

namespace {

constexpr char kAtOnceKey[] = "Checks/AtOnce";
constexpr char kPerHostKey[] = "Checks/PerHost";
constexpr char kStartOnOpenKey[] = "Checks/StartOnOpen";

// A value written by hand may be no number or out of range.
std::size_t Read(const QSettings& settings, const char* key, std::size_t fallback,
                 std::size_t most) {
    bool ok = false;
    const qlonglong value = settings.value(QLatin1String(key)).toLongLong(&ok);
    if (!ok)
        return fallback;
    return std::clamp<qlonglong>(value, 1, static_cast<qlonglong>(most));
}

} // namespace

CheckSettings CheckSettings::Load() {
    const QSettings settings(QString::fromUtf8(kSettingsOrganisation),
                             QCoreApplication::applicationName());
    const CheckSettings defaults;
    return {Read(settings, kAtOnceKey, defaults.atOnce, kMaxAtOnce),
            Read(settings, kPerHostKey, defaults.perHost, kMaxPerHost),
            settings.value(QLatin1String(kStartOnOpenKey), defaults.startOnOpen).toBool()};
}

void CheckSettings::Save() const {
    QSettings settings(QString::fromUtf8(kSettingsOrganisation),
                       QCoreApplication::applicationName());
    settings.setValue(QLatin1String(kAtOnceKey), static_cast<qulonglong>(atOnce));
    settings.setValue(QLatin1String(kPerHostKey), static_cast<qulonglong>(perHost));
    settings.setValue(QLatin1String(kStartOnOpenKey), startOnOpen);
}
