/*
 * Offers the render modes as checkable menu items and keeps the registry and the stored setting in
 * step with the choice. On construction the mode flows from the settings to the registry and to
 * the tick. Afterwards a triggered item goes through Choose, which updates the registry and then
 * the settings.
 */
#include "ui/RenderMenu.h"

#include "storage/WindowPlacement.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QSettings>

namespace {

constexpr char kRenderKey[] = "Render/Mode";

// The window's settings file, the one its placement is kept in.
QSettings WindowSettings() {
    return QSettings(QString::fromUtf8(kSettingsOrganisation), QCoreApplication::applicationName());
}

} // namespace

CRenderMenu::CRenderMenu(CLinkManager& registry, QWidget* parent)
    : QMenu(tr("Render Pages"), parent), m_registry(registry) {
    setObjectName(QStringLiteral("renderMenu"));
    const QString stored = WindowSettings().value(QLatin1String(kRenderKey)).toString();
    // A stored text that yields no mode falls back to Auto.
    const RenderMode current = RenderModeNamed(stored.toStdString()).value_or(RenderMode::Auto);
    m_registry.SetRenderMode(current);

    const struct {
        RenderMode mode;
        const char* text;
        const char* tip;
    } choices[] = {
        {RenderMode::Auto, "&Auto",
         "Render a page with scripts when its own bytes do not carry the link"},
        {RenderMode::Always, "A&lways", "Render every page that answers"},
        {RenderMode::Never, "&Never", "Judge only the bytes the server sent"},
    };
    // An action group is exclusive by default, so ticking one mode unticks the others.
    auto* group = new QActionGroup(this);
    for (const auto& choice : choices) {
        QAction* action = addAction(tr(choice.text));
        action->setCheckable(true);
        action->setChecked(choice.mode == current);
        action->setStatusTip(tr(choice.tip));
        action->setToolTip(tr(choice.tip));
        group->addAction(action);
        // Copied by value, because choices is gone once the constructor returns while the lambda
        // lives on.
        const RenderMode mode = choice.mode;
        connect(action, &QAction::triggered, this, [this, mode] { Choose(mode); });
    }
    setToolTipsVisible(true);
}

void CRenderMenu::Choose(RenderMode mode) {
    m_registry.SetRenderMode(mode);
    WindowSettings().setValue(QLatin1String(kRenderKey), QString::fromLatin1(RenderModeName(mode)));
}
