#include "shell/CVSoftwareUpdater.h"

#include "framework/HVNSWUpdateChecker.h"
#include "framework/HVNSWUpdateInfo.h"
#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/Presenter.h"
#include "shell/CVStandInLog.h"

#include "util/CVSWUpdateIntervalToSeconds.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

using platform::localizedString;
using platform::UserDefaults;

CVSoftwareUpdater::CVSoftwareUpdater(qint64 currentVersion)
{
    // Start-up is traced through this log; the updater's coming up is one of its steps.
    CVStandInLog::record(QStringLiteral("CVSoftwareUpdater init"));
    if (currentVersion < 0)
        currentVersion = HVNSWUpdateInfo::currentVersionString().toLongLong();
    m_checker = std::make_unique<HVNSWUpdateChecker>(currentVersion);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const QString& outcome : {HVNNewSoftwareFoundNotification, HVNSoftwareUpToDateNotification, HVNUpdateCheckFailedNotificiation})
        center.addObserver(this, outcome, m_checker.get(), [this](const platform::Notification& notification) {
            checkDidFinish(notification.name, notification.userInfo);
        });
}

CVSoftwareUpdater::~CVSoftwareUpdater()
{
    if (m_automaticChecksStarted)
        UserDefaults::standardUserDefaults().removeObserver(this);
    cancelScheduledCheck();
    platform::MainThread::cancelPendingCalls(this);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    joinWorker();
}

void CVSoftwareUpdater::joinWorker()
{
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
    beginCheck(url, sender != nullptr);
}

void CVSoftwareUpdater::beginCheck(const QUrl& url, bool userAsked)
{
    // The previous check has posted its outcome, so its thread is ending or ended.
    joinWorker();
    // The running check's end schedules the next automatic one.
    cancelScheduledCheck();
    m_checking = true;
    m_userAsked = userAsked;
    HVNSWUpdateChecker* checker = m_checker.get();
    m_worker = std::thread([checker, url] { checker->checkForUpdateWithURL(url); });
}

void CVSoftwareUpdater::checkDidFinish(const QString& outcome, const QVariantMap& userInfo)
{
    if (!m_checking)
        return;
    m_checking = false;
    UserDefaults::standardUserDefaults().setObject(platform::Clock::current().now(), LastCheckTimeKey);
    scheduleNextCheck();
    // A newer version shows the checker's panel; the other outcomes are told only to a user who asked.
    if (m_userAsked && outcome != HVNNewSoftwareFoundNotification) {
        platform::Alert alert;
        if (outcome == HVNSoftwareUpToDateNotification) {
            alert.setMessageText(localizedString(QStringLiteral("You're up to date!")));
            alert.setInformativeText(localizedString(QStringLiteral("%1 %2 is the newest version available."))
                                         .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
        } else {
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

// -- Automatic checks

void CVSoftwareUpdater::startAutomaticChecks()
{
    if (m_automaticChecksStarted)
        return;
    m_automaticChecksStarted = true;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.addObserver(this, AutomaticChecksKey);
    defaults.addObserver(this, CheckIntervalKey);
    defaults.addObserver(this, FeedURLKey);
    scheduleNextCheck();
}

void CVSoftwareUpdater::observeValueForKeyPath(const QString&, platform::Object*, const platform::KeyValueChange&, void*)
{
    // The settings may change on any thread; the timer lives on the main loop.
    if (platform::MainThread::isMainThread())
        scheduleNextCheck();
    else
        platform::MainThread::performLater([self = QPointer<CVSoftwareUpdater>(this)] {
            if (self)
                self->scheduleNextCheck();
        }, this);
}

QDateTime CVSoftwareUpdater::lastCheckDate() const
{
    return UserDefaults::standardUserDefaults().dateForKey(LastCheckTimeKey);
}

QDateTime CVSoftwareUpdater::nextCheckDate() const
{
    return m_checkTimer && m_checkTimer->isValid() ? m_checkTimer->fireDate() : QDateTime();
}

double CVSoftwareUpdater::effectiveCheckInterval() const
{
    bool isNumber = false;
    const double stored = UserDefaults::standardUserDefaults().objectForKey(CheckIntervalKey).toDouble(&isNumber);
    if (!isNumber || !std::isfinite(stored) || stored <= 0)
        return double(CVSWUpdateIntervalToSeconds::Day);
    return std::max(stored, MinimumCheckInterval);
}

void CVSoftwareUpdater::cancelScheduledCheck()
{
    if (m_checkTimer)
        m_checkTimer->invalidate();
    m_checkTimer.reset();
}

void CVSoftwareUpdater::scheduleNextCheck()
{
    cancelScheduledCheck();
    // Without an address there is nothing to ask; setting one schedules the check.
    if (!m_automaticChecksStarted || m_checking || !automaticallyChecksForUpdates() || feedURL().isEmpty())
        return;
    platform::Clock& clock = platform::Clock::current();
    const QDateTime now = clock.now();
    QDateTime due = now;
    const QDateTime last = lastCheckDate();
    // A last check dated after now (the clock was set back) counts as one that ended now.
    if (last.isValid())
        due = std::min(last, now).addMSecs(qRound64(effectiveCheckInterval() * 1000.0));
    QPointer<CVSoftwareUpdater> self(this);
    m_checkTimer = platform::Timer::create(due, 0, false, [self](platform::Timer&) {
        if (self)
            self->automaticCheckIsDue();
    }, {}, &clock);
    m_checkTimer->schedule();
}

void CVSoftwareUpdater::automaticCheckIsDue()
{
    m_checkTimer.reset();
    if (m_checking || !automaticallyChecksForUpdates())
        return;
    const QUrl url = feedURL();
    if (!url.isEmpty())
        beginCheck(url, false);
}
