#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

// Waits, handling events while an application object exists, until
// condition holds or limit has passed. Returns whether it held.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (QCoreApplication::instance())
            QTest::qWait(10);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs act on the modal dialog of type D as soon as the code under test has
// opened it (a modal run blocks the test until the dialog ends).
template <class D> void WhenModal(std::function<void(D&)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dlg);
        }
    });
    timer->start(10);
}
