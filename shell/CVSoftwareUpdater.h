#pragma once

#include <QObject>
#include <QUrl>

#include <memory>
#include <thread>

class HVNSWUpdateChecker;

// Checks for new versions of the program with the support framework's update checker. It keeps its
// automatic-check flag and interval in the settings ("CVSoftwareUpdateAutomaticChecks",
// "CVSoftwareUpdateCheckInterval") and reads the address of the update record from
// "CVSoftwareUpdateFeedURL" (http or https). A check runs on a thread of its own, one at a time; a newer
// version brings up the checker's release-notes panel. A check the user asked for also reports an
// up-to-date program, a failed check and a missing address in an alert.
class CVSoftwareUpdater : public QObject {
    Q_OBJECT

public:
    static inline const QString AutomaticChecksKey = QStringLiteral("CVSoftwareUpdateAutomaticChecks");
    static inline const QString CheckIntervalKey = QStringLiteral("CVSoftwareUpdateCheckInterval");
    static inline const QString FeedURLKey = QStringLiteral("CVSoftwareUpdateFeedURL");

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

Q_SIGNALS:
    // The check ended with one of the checker's outcome notifications (its name).
    void checkDidEnd(const QString& outcome);

private:
    void checkDidFinish(const QString& outcome, const QVariantMap& userInfo);
    void joinWorker();

    std::unique_ptr<HVNSWUpdateChecker> m_checker;
    std::thread m_worker;
    bool m_checking = false;
    bool m_userAsked = false;
};
