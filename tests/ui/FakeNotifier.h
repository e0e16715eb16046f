#pragma once

#include "ui/INotifier.h"

#include <QStringList>

// Keeps what would have been shown on the desktop, "title: text" each.
class FakeNotifier final : public INotifier {
public:
    explicit FakeNotifier(QStringList& shown) : m_shown(shown) {}
    void Notify(const QString& title, const QString& text) override {
        m_shown << title + QStringLiteral(": ") + text;
    }

private:
    QStringList& m_shown;
};
