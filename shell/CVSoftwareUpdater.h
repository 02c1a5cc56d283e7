#pragma once

#include "platform/core/Object.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <memory>
#include <thread>

class HVNSWUpdateChecker;

namespace platform {
class Timer;
}

// Checks for new versions of the program with the support framework's update checker. It keeps its
// automatic-check flag and interval in the settings ("CVSoftwareUpdateAutomaticChecks",
// "CVSoftwareUpdateCheckInterval"), the end of the last check in "CVSoftwareUpdateLastCheckTime", and
// reads the address of the update record from "CVSoftwareUpdateFeedURL" (http or https). A check runs on
// a thread of its own, one at a time; a newer version brings up the checker's release-notes panel. A
// check the user asked for also reports an up-to-date program, a failed check and a missing address in
// an alert.
//
// Once startAutomaticChecks() has run (at start-up), a one-shot timer on the main loop stands for the
// next automatic check: due at once when no check ever ended, else one interval after the last one
// ended (whoever asked for it, whatever its outcome), never while a check runs. An automatic check
// is silent: only a newer version shows (the panel). A change of the switch or the interval, from the
// Update pane or anywhere else, moves or removes the timer at once; without an address no check is
// scheduled until one is set. Timers read the current clock.
class CVSoftwareUpdater : public QObject, private platform::KeyValueObserver {
    Q_OBJECT

public:
    static inline const QString AutomaticChecksKey = QStringLiteral("CVSoftwareUpdateAutomaticChecks");
    static inline const QString CheckIntervalKey = QStringLiteral("CVSoftwareUpdateCheckInterval");
    static inline const QString FeedURLKey = QStringLiteral("CVSoftwareUpdateFeedURL");
    static inline const QString LastCheckTimeKey = QStringLiteral("CVSoftwareUpdateLastCheckTime");
    // The shortest time between automatic checks; a shorter stored interval counts as this.
    static constexpr double MinimumCheckInterval = 3600.0;

    // currentVersion: the running build's number; negative reads it from the program's Info dictionary.
    explicit CVSoftwareUpdater(qint64 currentVersion = -1);
    // Waits for a running check to end (the checker gives up after a minute at most).
    ~CVSoftwareUpdater() override;

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool flag);
    // Seconds between automatic checks.
    double updateCheckInterval() const;
    void setUpdateCheckInterval(double seconds);

    // The update record's address from the settings; empty when it is unset or not http(s).
    QUrl feedURL() const;
    HVNSWUpdateChecker* checker() const { return m_checker.get(); }
    bool isChecking() const { return m_checking; }

    // The menu item's action: checks now unless a check is running. A sender means the user asked.
    Q_INVOKABLE void checkForUpdates(QObject* sender);

    // Schedules automatic checks from now on and follows the switch and the interval.
    void startAutomaticChecks();
    bool automaticChecksStarted() const { return m_automaticChecksStarted; }
    // When the last check ended; invalid when none has.
    QDateTime lastCheckDate() const;
    // When the next automatic check is due; invalid when none is scheduled (switched off, not started,
    // no address, or a check is running: its end schedules the next).
    QDateTime nextCheckDate() const;

Q_SIGNALS:
    // The check ended with one of the checker's outcome notifications (its name).
    void checkDidEnd(const QString& outcome);

private:
    void observeValueForKeyPath(const QString& keyPath, platform::Object* object, const platform::KeyValueChange& change,
                                void* context) override;
    // Starts a check of url on the worker thread.
    void beginCheck(const QUrl& url, bool userAsked);
    void checkDidFinish(const QString& outcome, const QVariantMap& userInfo);
    void joinWorker();
    // The stored interval, a day when it is unset or no number, at least MinimumCheckInterval.
    double effectiveCheckInterval() const;
    // Replaces the timer of the next automatic check by one for the current settings.
    void scheduleNextCheck();
    void cancelScheduledCheck();
    void automaticCheckIsDue();

    std::unique_ptr<HVNSWUpdateChecker> m_checker;
    std::thread m_worker;
    bool m_checking = false;
    bool m_userAsked = false;
    bool m_automaticChecksStarted = false;
    std::shared_ptr<platform::Timer> m_checkTimer;
};
