#pragma once

#include <QString>

// Tells the user something outside the window, where it is seen even while
// the window is hidden or covered.
class INotifier {
public:
    virtual ~INotifier() = default;
    virtual void Notify(const QString& title, const QString& text) = 0;
};
