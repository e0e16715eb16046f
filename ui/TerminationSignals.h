#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT into a call on the UI thread, so that
// the end of a session, a `kill` or Ctrl+C in a terminal close the window
// as its close button does: the worker stopped (a render's browser killed
// and its profile folder removed) and the list saved. A signal handler may
// do little more than write to a descriptor; the notifier reads it on the
// UI thread. One object at a time; it puts the earlier handlers back when
// it goes.
class CTerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit CTerminationSignals(QObject* parent = nullptr);
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

signals:
    void Received(int signal);

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
};
