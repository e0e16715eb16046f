#pragma once

#include "ui/NamedLock.h"

#include <QApplication>

#include <functional>

// The program's application object: it starts the toolkit (as a
// QApplication), the network library and the settings store, marks the
// running program with the named lock and runs the main window modally.
// When the window has closed the program ends; there is no event loop of
// the application's own.
class CTessarinApp : public QApplication {
    Q_OBJECT

public:
    // The lock's name; its file lies in CNamedLock::DefaultFolder().
    static constexpr char kLockName[] = "Quorvane.Tessarin.Mutex";

    // Prepares the network library for the whole process; false on failure.
    using NetworkInitFunction = std::function<bool()>;
    // Shows a message box with an OK button.
    using MessageFunction = std::function<void(const QString& title, const QString& text)>;

    CTessarinApp(int& argc, char** argv);

    // The whole start-up and the main window's run. Returns the process's
    // exit status: 0 after the window has closed, 1 when the network
    // library could not be started (no window is shown then, and no file
    // or setting is touched).
    int InitInstance();

    // Replaceable so tests can make the network start fail and read the
    // message instead of a box.
    void SetNetworkInitFunction(NetworkInitFunction init);
    void SetMessageFunction(MessageFunction show);

    const CNamedLock& Lock() const { return m_lock; }

private:
    bool SetupUserInterface();

    NetworkInitFunction m_networkInit;
    MessageFunction m_showMessage;
    CNamedLock m_lock;
};
