/*
 * Runs update checks on a worker thread and turns the checker's notifications into an alert and
 * the checkDidEnd signal. checkForUpdates reads the address, marks a check as running and starts
 * the thread; the checker then posts an outcome, and checkDidFinish clears the mark and reports
 * it. The mark keeps checks from overlapping, and the thread of one check is joined before the
 * next starts.
 */
#include "shell/CVSoftwareUpdater.h"

#include "framework/HVNSWUpdateChecker.h"
#include "framework/HVNSWUpdateInfo.h"
#include "platform/core/Error.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/Presenter.h"
#include "shell/CVStandInLog.h"

#include <QCoreApplication>

using platform::localizedString;
using platform::UserDefaults;

CVSoftwareUpdater::CVSoftwareUpdater(qint64 currentVersion)
{
    // Start-up is traced through this log; the updater's coming up is one of its steps.
    CVStandInLog::record(QStringLiteral("CVSoftwareUpdater init"));
    // Text that is not a whole number converts to 0.
    if (currentVersion < 0)
        currentVersion = HVNSWUpdateInfo::currentVersionString().toLongLong();
    m_checker = std::make_unique<HVNSWUpdateChecker>(currentVersion);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Observing with the checker as the object keeps out outcomes posted by another checker. The
    // lambda holds this, so the destructor has to remove the observer.
    for (const QString& outcome : {HVNNewSoftwareFoundNotification, HVNSoftwareUpToDateNotification, HVNUpdateCheckFailedNotificiation})
        center.addObserver(this, outcome, m_checker.get(), [this](const platform::Notification& notification) {
            checkDidFinish(notification.name, notification.userInfo);
        });
}

CVSoftwareUpdater::~CVSoftwareUpdater()
{
    // The observer goes first, so that a check ending during the wait no longer calls into this
    // object. The join must follow before the members are destroyed: the worker uses m_checker
    // through a raw pointer, and destroying a std::thread that is still joinable terminates the
    // program.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    joinWorker();
}

void CVSoftwareUpdater::joinWorker()
{
    // False before the first check and after an earlier join, where calling join would throw.
    if (m_worker.joinable())
        m_worker.join();
}

bool CVSoftwareUpdater::automaticallyChecksForUpdates() const
{
    return UserDefaults::standardUserDefaults().boolForKey(AutomaticChecksKey);
}

void CVSoftwareUpdater::setAutomaticallyChecksForUpdates(bool flag)
{
    UserDefaults::standardUserDefaults().setBool(flag, AutomaticChecksKey);
}

double CVSoftwareUpdater::updateCheckInterval() const
{
    return UserDefaults::standardUserDefaults().doubleForKey(CheckIntervalKey);
}

void CVSoftwareUpdater::setUpdateCheckInterval(double seconds)
{
    UserDefaults::standardUserDefaults().setDouble(seconds, CheckIntervalKey);
}

QUrl CVSoftwareUpdater::feedURL() const
{
    const QUrl url(UserDefaults::standardUserDefaults().stringForKey(FeedURLKey).trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A URL without a host is refused too, so a plain file path or an ftp address gives an empty
    // result.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

void CVSoftwareUpdater::checkForUpdates(QObject* sender)
{
    if (m_checking)
        return;
    const QUrl url = feedURL();
    if (url.isEmpty()) {
        // A missing address is told only to a user who asked, but the signal goes out either way,
        // so a listener waiting for the end gets one.
        if (sender) {
            platform::Alert alert;
            alert.setMessageText(localizedString(QStringLiteral("Cannot Check for Updates")));
            alert.setInformativeText(localizedString(QStringLiteral("No address of the update information is set (%1).")).arg(FeedURLKey));
            alert.addButtonWithTitle(localizedString(QStringLiteral("OK")));
            platform::Presenter::shared().runAlert(alert);
        }
        Q_EMIT checkDidEnd(HVNUpdateCheckFailedNotificiation);
        return;
    }
    // The previous check has posted its outcome, so its thread is ending or ended.
    joinWorker();
    // Set before the thread starts, because checkDidFinish drops an outcome that arrives while the
    // mark is off.
    m_checking = true;
    m_userAsked = sender != nullptr;
    HVNSWUpdateChecker* checker = m_checker.get();
    // The thread gets its own copy of the address and the bare checker, so it touches no member of
    // this object.
    m_worker = std::thread([checker, url] { checker->checkForUpdateWithURL(url); });
}

void CVSoftwareUpdater::checkDidFinish(const QString& outcome, const QVariantMap& userInfo)
{
    if (!m_checking)
        return;
    // Cleared before the alert and the signal, so a slot connected to checkDidEnd can start the
    // next check.
    m_checking = false;
    // A newer version shows the checker's panel; the other outcomes are told only to a user who asked.
    if (m_userAsked && outcome != HVNNewSoftwareFoundNotification) {
        platform::Alert alert;
        if (outcome == HVNSoftwareUpToDateNotification) {
            alert.setMessageText(localizedString(QStringLiteral("You're up to date!")));
            alert.setInformativeText(localizedString(QStringLiteral("%1 %2 is the newest version available."))
                                         .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
        } else {
            // Without an entry in userInfo this is a default-constructed Error; a null error gets
            // the general text below.
            const platform::Error error = userInfo.value(QStringLiteral("NSError")).value<platform::Error>();
            alert.setMessageText(localizedString(QStringLiteral("Cannot Check for Updates")));
            alert.setInformativeText(error.isNull()
                                         ? localizedString(QStringLiteral("Information for the latest version is not available at the moment. Please try again later."))
                                         : error.localizedDescription());
        }
        alert.addButtonWithTitle(localizedString(QStringLiteral("OK")));
        platform::Presenter::shared().runAlert(alert);
    }
    Q_EMIT checkDidEnd(outcome);
}
