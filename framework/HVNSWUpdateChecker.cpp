/*
 * Fetches an update record from a server, compares its version number with the running and the
 * skipped one, and announces the outcome as notifications. The check runs in the caller's thread
 * with its own event loop, and hands each result to postOnMainThread(), so m_updateInfo is written
 * on the main thread. The checker also observes its own "new software" notification, and that is
 * how its panel gets opened. The record is stored before the notification goes out, since the
 * panel is filled from it.
 */
#include "framework/HVNSWUpdateChecker.h"

#include "framework/HVNUpdateNotificationPanel.h"

#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <exception>

HVNSWUpdateChecker::HVNSWUpdateChecker(qint64 currentVersion)
    : m_currentVersion(currentVersion)
{
    // The callback captures this, so the destructor has to remove the observer.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, HVNNewSoftwareFoundNotification, this, [this](const platform::Notification&) { newSoftwareVersionFound(); });
}

HVNSWUpdateChecker::~HVNSWUpdateChecker()
{
    // Queued calls and the observer hold a bare this; both are dropped here, before the members
    // they use are destroyed.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::MainThread::cancelPendingCalls(this);
}

void HVNSWUpdateChecker::newSoftwareVersionFound()
{
    if (!m_updateInfo)
        return;
    if (!m_updatePanel)
        m_updatePanel = std::make_unique<HVNUpdateNotificationPanel>();
    m_updatePanel->showWindowForUpdateInfo(*m_updateInfo);
}

void HVNSWUpdateChecker::postOnMainThread(const QString& name, const QVariantMap& userInfo,
                                          std::shared_ptr<HVNSWUpdateInfo> info)
{
    // The trailing this tags the queued call, so that cancelPendingCalls(this) in the destructor
    // can find it.
    platform::MainThread::performLater(
        [this, name, userInfo, info] {
            if (info)
                m_updateInfo = info->copy();
            platform::NotificationCenter::defaultCenter().postNotificationName(name, this, userInfo);
        },
        this);
}

void HVNSWUpdateChecker::checkForUpdateWithURL(const QUrl& url)
{
    postOnMainThread(HVNUpdateCheckDidStartNotification);

    QByteArray data;
    platform::Error error;
    bool answered = false;
    {
        QNetworkAccessManager network;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(TimeoutMilliseconds);
        // Declared after the manager, so the reply is deleted first; the manager, its parent,
        // would otherwise delete it a second time.
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A record that grows past the limit is cut off and then fails to decode.
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
            if (received > MaximumRecordBytes)
                reply->abort();
        });
        // If the reply has already finished, its quit() has been spent and exec() would wait
        // forever.
        if (!reply->isFinished())
            loop.exec();
        // Any HTTP status counts as an answer, even 404; such a body is then judged by whether it
        // decodes.
        answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        if (answered) {
            // One byte more than the limit is requested, so 1048577 bytes read means too large,
            // while exactly 1048576 still passes.
            data = reply->read(MaximumRecordBytes + 1);
        } else if (reply->error() != QNetworkReply::NoError) {
            error = platform::Error::make(QStringLiteral("NSURLErrorDomain"), reply->error(), reply->errorString());
            error.setUserInfoValue(platform::Error::UrlKey, url);
        }
    }

    if (!answered) {
        if (error.isNull())
            error = platform::Error::make(
                HVNErrorDomain, HVNSWUpdateCheckFailedErrorCode,
                platform::localizedString(QStringLiteral(
                    "Information for the latest version is not available at the moment. Please try again later.")));
        postOnMainThread(HVNUpdateCheckFailedNotificiation, {{QStringLiteral("NSError"), QVariant::fromValue(error)}});
        return;
    }

    try {
        platform::Error decodeError;
        const QVariant record = data.size() > MaximumRecordBytes ? QVariant() : platform::PropertyList::fromData(data, nullptr, &decodeError);
        std::shared_ptr<HVNSWUpdateInfo> info = HVNSWUpdateInfo::fromPropertyList(record, &decodeError);
        if (!info)
            throw std::runtime_error(decodeError.description().toStdString());
        const qint64 skipped = platform::UserDefaults::standardUserDefaults().integerForKey(HVNLastSWUpdateVersionKey);
        // With version 100 running and 120 skipped, a record with 120 is reported as up to date
        // and one with 121 as new.
        const bool isNew = m_currentVersion < info->versionIdentifier() && skipped < info->versionIdentifier();
        postOnMainThread(isNew ? HVNNewSoftwareFoundNotification : HVNSoftwareUpToDateNotification, {}, info);
    } catch (const std::exception&) {
        postOnMainThread(HVNUpdateCheckFailedNotificiation);
    }
}
