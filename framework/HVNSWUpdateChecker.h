#pragma once

#include "framework/HVNSWUpdateInfo.h"

#include "platform/core/Object.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>

class HVNUpdateNotificationPanel;

inline const QString HVNUpdateCheckDidStartNotification = QStringLiteral("HVNUpdateCheckDidStartNotification");
inline const QString HVNNewSoftwareFoundNotification = QStringLiteral("HVNSoftwareNewSoftwareFoundNotification");
inline const QString HVNSoftwareUpToDateNotification = QStringLiteral("HVNSoftwareUpToDateNotification");
inline const QString HVNUpdateCheckFailedNotificiation = QStringLiteral("HVNUpdateCheckFailedNotificiation");
inline const QString HVNLastSWUpdateVersionKey = QStringLiteral("HVNLastSWUpdateVersionKey");
inline const QString HVNErrorDomain = QStringLiteral("HVNErrorDomain");
inline constexpr qint64 HVNSWUpdateCheckFailedErrorCode = 10000;

// Checks a server's update record against the running version and the version the user chose to skip,
// and announces the outcome with the notifications above (the checker as object, always posted on the
// main thread, never waiting for it). When a newer version is found the checker shows its release-notes
// panel itself.
//
// checkForUpdateWithURL() blocks until the server answers (60 seconds at most) and may run on any
// thread; the checker must outlive a check that is running.
class HVNSWUpdateChecker : public platform::Object {
public:
    static constexpr int TimeoutMilliseconds = 60000;
    // A record is a few hundred bytes; anything far larger is not one.
    static constexpr qint64 MaximumRecordBytes = 1024 * 1024;

    // Created on the main thread.
    explicit HVNSWUpdateChecker(qint64 currentVersion);
    ~HVNSWUpdateChecker() override;

    qint64 currentVersion() const { return m_currentVersion; }
    // The last record read; main thread.
    HVNSWUpdateInfo* updateInfo() const { return m_updateInfo.get(); }
    HVNUpdateNotificationPanel* updatePanel() const { return m_updatePanel.get(); }

    void checkForUpdateWithURL(const QUrl& url);

    QString className() const override { return QStringLiteral("HVNSWUpdateChecker"); }

private:
    void newSoftwareVersionFound();
    void postOnMainThread(const QString& name, const QVariantMap& userInfo = {},
                          std::shared_ptr<HVNSWUpdateInfo> info = nullptr);

    qint64 m_currentVersion;
    std::unique_ptr<HVNSWUpdateInfo> m_updateInfo;
    std::unique_ptr<HVNUpdateNotificationPanel> m_updatePanel;
};
