/*
 * Keeps a list of download jobs in step with an operation queue. Import requests and direct URLs
 * both come down to addJob, which lists, announces and queues a job. The way out is a
 * notification: a job that ends posts it, and the handler takes that job off the list and
 * announces the removal. The list, not the queue, answers which jobs exist and which one other
 * operations should wait for.
 */
#include "web/CVDownloadManager.h"

#include "exchange/CVImportInfo.h"
#include "exchange/CVSyncOperationSource.h"
#include "model/CVSyncService.h"
#include "platform/core/NotificationCenter.h"
#include "web/CVDownloadJob.h"

CVDownloadManager& CVDownloadManager::sharedManager()
{
    // Never released: jobs may still end while the process exits.
    static CVDownloadManager* manager = new CVDownloadManager;
    return *manager;
}

void CVDownloadManager::install()
{
    CVDownloadManager& manager = sharedManager();
    CVDownloadService::setShared(&manager);
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::Downloads, &manager);
}

CVDownloadManager::CVDownloadManager()
    : m_queue(QStringLiteral("Downloads"))
{
    platform::NotificationCenter::defaultCenter().addObserver(
        this, CVDownloadJob::CVDownloadJobDidEndNotification, nullptr,
        [this](const platform::Notification& notification) { jobDidEnd(notification); });
}

CVDownloadManager::~CVDownloadManager()
{
    // Must come before the cancelling below: jobs that end from then on no longer reach jobDidEnd,
    // so a manager being destroyed neither edits its list nor announces removals.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The constructor is public, so this may not be the installed manager; a registration that
    // points elsewhere is left alone.
    if (CVDownloadService::shared() == this)
        CVDownloadService::setShared(nullptr);
    if (&CVBackgroundJobService::shared(CVBackgroundJobService::Kind::Downloads) == this)
        CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::Downloads, nullptr);
    cancelAllJobs();
}

void CVDownloadManager::addJob(const std::shared_ptr<CVDownloadJob>& job)
{
    // Jobs are compared by pointer: two jobs for the same URL are both accepted, the same job
    // twice is not.
    if (!job || m_downloads.contains(job))
        return;
    // A download never writes into the library while a sync is under way.
    if (const auto* source = dynamic_cast<const CVSyncOperationSource*>(&CVSyncService::shared())) {
        // A sync that exists but is not yet executing adds no dependency. The dependency is set
        // before the job is queued, since queueing may start it.
        if (std::shared_ptr<platform::Operation> sync = source->currentOperation(); sync && sync->isExecuting())
            job->addDependency(sync);
    }
    // Listed first, so observers of the announcement already find the job in downloads(); queued
    // last, so it cannot run and end before it is listed.
    m_downloads.append(job);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVDownloadManagerDidAddJobNotification, job.get());
    m_queue.addOperation(job);
}

std::shared_ptr<CVDownloadJob> CVDownloadManager::addDownloadForURL(const QUrl& url, CVGroup* group, int action,
                                                                    const std::shared_ptr<CVImportInfo>& importInfo)
{
    std::shared_ptr<CVDownloadJob> job = CVDownloadJob::downloadJobForURL(url, group, action);
    // Set before addJob, which announces the job and may start it.
    job->setImportInfo(importInfo);
    addJob(job);
    return job;
}

void CVDownloadManager::removeJob(CVDownloadJob* job)
{
    for (qsizetype i = 0; i < m_downloads.size(); ++i) {
        if (m_downloads.at(i).get() == job) {
            // The job stays alive through the announcement.
            std::shared_ptr<CVDownloadJob> removed = m_downloads.takeAt(i);
            platform::NotificationCenter::defaultCenter().postNotificationName(CVDownloadManagerDidRemoveJobNotification,
                                                                               removed.get());
            return;
        }
    }
}

std::shared_ptr<CVDownloadJob> CVDownloadManager::dependencyForSyncOperation() const
{
    // addJob appends, so the last entry is the newest: with A, B and C listed this gives C, and B
    // once C is removed.
    return m_downloads.isEmpty() ? nullptr : m_downloads.last();
}

void CVDownloadManager::startDownload(const std::shared_ptr<CVImportInfo>& request)
{
    if (!request)
        return;
    addDownloadForURL(request->webContentURL(), request->targetGroup(), request->webLinkImportAction(), request);
}

QList<std::shared_ptr<platform::Operation>> CVDownloadManager::jobs() const
{
    QList<std::shared_ptr<platform::Operation>> operations;
    for (const std::shared_ptr<CVDownloadJob>& job : m_downloads)
        operations.append(job);
    return operations;
}

// Loops over a copy because a cancelled job may end at once and be taken out of m_downloads by
// jobDidEnd. Blocks the caller until the queue has finished.
void CVDownloadManager::cancelAllJobs()
{
    // Failed jobs wait, listed, for the user; they are cancelled here too, which finishes them.
    for (const std::shared_ptr<CVDownloadJob>& job : QList(m_downloads))
        job->cancel();
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
}

void CVDownloadManager::jobDidEnd(const platform::Notification& notification)
{
    // A null object or one of another type fails the cast and is ignored.
    if (auto* job = dynamic_cast<CVDownloadJob*>(notification.object))
        removeJob(job);
}
