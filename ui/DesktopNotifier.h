#pragma once

#include "ui/INotifier.h"

// A desktop notification through the freedesktop notification service on
// the session bus, which every common Linux desktop runs. The message is
// sent without waiting for an answer, so a desktop without the service, or
// without a session bus at all, costs nothing and shows nothing.
class CDesktopNotifier final : public INotifier {
public:
    void Notify(const QString& title, const QString& text) override;
};
