#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// The end of the desktop session (SIGTERM, SIGHUP) and an interrupt from the terminal (SIGINT) quit the
// program the way the Quit command does, so the library is saved and closed and its lock file removed.
// The signal handler only writes a byte into a socket pair; the quit itself runs on the main thread's
// event loop. After the first signal the default handling is back, so a second one ends the program at
// once.
class CVTerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit CVTerminationSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~CVTerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

private:
    void signalArrived();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
};
