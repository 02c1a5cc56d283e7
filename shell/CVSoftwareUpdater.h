#pragma once

#include <QObject>

// Checks for new versions of the program. A stand-in until an update service exists: it keeps its
// automatic-check flag and interval in the settings ("CVSoftwareUpdateAutomaticChecks",
// "CVSoftwareUpdateCheckInterval") and notes each request in CVStandInLog.
class CVSoftwareUpdater : public QObject {
    Q_OBJECT

public:
    static inline const QString AutomaticChecksKey = QStringLiteral("CVSoftwareUpdateAutomaticChecks");
    static inline const QString CheckIntervalKey = QStringLiteral("CVSoftwareUpdateCheckInterval");

    CVSoftwareUpdater();

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool flag);
    // Seconds between automatic checks.
    double updateCheckInterval() const;
    void setUpdateCheckInterval(double seconds);

    // The menu item's action.
    Q_INVOKABLE void checkForUpdates(QObject* sender);
};
