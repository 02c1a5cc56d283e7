/*
 * Keeps each copy job in a list from its adding until it ends, and runs the jobs on one operation
 * queue. addJob sets dependencies, lists, announces and queues a job; the end or cancel
 * notification the job posts later comes back through jobDidEnd and takes it off the list. A job
 * that stops without either notification stays listed, which is how replaceJob can put the next
 * run in its place. The list and the queue are separate: dependencyForJob searches the queue,
 * while the other lookups read the list.
 */
#include "exchange/CVFileCopyManager.h"

#include "exchange/CVFileCopyJob.h"
#include "exchange/CVSyncOperationSource.h"
#include "model/CVFolder.h"
#include "model/CVSyncService.h"
#include "platform/core/Notification.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "util/LogLine.h"

CVFileCopyManager& CVFileCopyManager::sharedManager()
{
    // Never released: jobs may still end while the process exits.
    static CVFileCopyManager* manager = new CVFileCopyManager;
    return *manager;
}

CVFileCopyManager::CVFileCopyManager()
    : m_queue(QStringLiteral("File copy jobs"))
{
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // Either notification closes a job, so both lead to the same removal.
    for (const QString& name : {CVFileCopyJob::CVFileCopyJobDidEndNotification,
                                CVFileCopyJob::CVFileCopyJobDidCancelNotification})
        center.addObserver(this, name, nullptr,
                           [this](const platform::Notification& notification) { jobDidEnd(notification); });
}

// Unregisters first, so notifications from jobs being cancelled no longer reach an object under
// destruction. The wait then keeps the members in place until the queue's jobs are through.
CVFileCopyManager::~CVFileCopyManager()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
}

bool CVFileCopyManager::logging()
{
    return platform::UserDefaults::standardUserDefaults().boolForKey(CVFileCopyJob::CVFileImportLoggingKey);
}

void CVFileCopyManager::addJob(const std::shared_ptr<CVFileCopyJob>& job)
{
    if (!job)
        return;
    // Dependencies must be in place before addOperation, since a queued job with nothing to wait
    // for may start at once.
    if (std::shared_ptr<CVFileCopyJob> dependency = dependencyForJob(job.get())) {
        if (logging())
            util::logLine(QStringLiteral("Adding file depenency for file copy job"));
        job->addDependency(dependency);
    }
    // An import never runs beside a sync that is under way; export jobs do not wait for one.
    if (job->isFileImportJob()) {
        // A sync service that does not implement the interface gives a null cast, and the import
        // then waits for no sync. A sync that exists but is not executing is passed over as well.
        if (const auto* source = dynamic_cast<const CVSyncOperationSource*>(&CVSyncService::shared())) {
            if (std::shared_ptr<platform::Operation> sync = source->currentOperation(); sync && sync->isExecuting()) {
                if (logging())
                    util::logLine(QStringLiteral("Adding sync depenency for file copy job"));
                job->addDependency(sync);
            }
        }
    }
    // Listed before the announcement, so an observer already finds the job in copyJobs(), and
    // announced before queueing, so a delegate set by an observer is there for the job's first
    // callback.
    m_jobs.append(job);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVFileCopyManagerDidAddJobNotification,
                                                                       job.get());
    if (logging())
        util::logLine(QStringLiteral("Adding file copy job to the queue"));
    m_queue.addOperation(job);
    if (logging())
        util::logLine(QStringLiteral("Added file copy job to the queue"));
}

void CVFileCopyManager::removeJob(CVFileCopyJob* job)
{
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs.at(i).get() == job) {
            // The job stays alive through the announcement.
            std::shared_ptr<CVFileCopyJob> removed = m_jobs.takeAt(i);
            platform::NotificationCenter::defaultCenter().postNotificationName(
                CVFileCopyManagerDidRemoveJobNotification, removed.get());
            // Leaves the loop at once: takeAt has shifted the later indexes, and an observer may
            // have changed the list.
            return;
        }
    }
}

void CVFileCopyManager::replaceJob(CVFileCopyJob* oldJob, const std::shared_ptr<CVFileCopyJob>& newJob)
{
    if (!newJob)
        return;
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs.at(i).get() == oldJob) {
            if (std::shared_ptr<CVFileCopyJob> dependency = dependencyForJob(newJob.get()))
                newJob->addDependency(dependency);
            // The new run keeps the old position: with A, B, C listed, replacing B gives A, B2, C.
            // Lookups that go by list order therefore still treat it as B.
            m_jobs[i] = newJob;
            m_queue.addOperation(newJob);
            return;
        }
    }
    addJob(newJob);
}

// A null group yields an empty list; without that test it would match the jobs whose targetGroup()
// is null.
QList<std::shared_ptr<CVFileCopyJob>> CVFileCopyManager::jobsForGroup(const CVGroup* group) const
{
    QList<std::shared_ptr<CVFileCopyJob>> found;
    for (const std::shared_ptr<CVFileCopyJob>& job : m_jobs)
        if (group && job->targetGroup() == group)
            found.append(job);
    return found;
}

QList<std::shared_ptr<CVFileCopyJob>> CVFileCopyManager::jobsForFolderAndSubfolders(const CVFolder* folder) const
{
    QList<std::shared_ptr<CVFileCopyJob>> found = jobsForGroup(folder);
    if (folder)
        for (CVFolder* subfolder : folder->folders())
            found.append(jobsForFolderAndSubfolders(subfolder));
    return found;
}

// Walks the queue from its newest end and stops at the first match. With imports queued into
// folder F, then a non-folder group, then folder G, a new import into F waits for the first and
// one into another non-folder group for the second. A null destination counts as a non-folder. One
// dependency is enough to form a chain, as the job found was given its own predecessor in the same
// way.
std::shared_ptr<CVFileCopyJob> CVFileCopyManager::dependencyForJob(const CVFileCopyJob* job) const
{
    if (!job || !job->isFileImportJob())
        return nullptr;
    CVGroup* destination = job->originalDestinationGroup();
    const bool intoFolder = dynamic_cast<CVFolder*>(destination) != nullptr;
    const QList<std::shared_ptr<platform::Operation>> queued = m_queue.operations();
    for (auto it = queued.crbegin(); it != queued.crend(); ++it) {
        auto other = std::dynamic_pointer_cast<CVFileCopyJob>(*it);
        if (!other || other.get() == job || !other->isFileImportJob())
            continue;
        CVGroup* otherDestination = other->originalDestinationGroup();
        if (intoFolder ? otherDestination == destination : dynamic_cast<CVFolder*>(otherDestination) == nullptr)
            return other;
    }
    return nullptr;
}

// Reads the list rather than the queue, so an import counts here until it is removed from the
// list.
std::shared_ptr<CVFileCopyJob> CVFileCopyManager::dependencyForSyncOperation() const
{
    for (auto it = m_jobs.crbegin(); it != m_jobs.crend(); ++it)
        if ((*it)->isFileImportJob())
            return *it;
    return nullptr;
}

QList<std::shared_ptr<platform::Operation>> CVFileCopyManager::jobs() const
{
    QList<std::shared_ptr<platform::Operation>> operations;
    for (const std::shared_ptr<CVFileCopyJob>& job : m_jobs)
        operations.append(job);
    return operations;
}

// The list is not cleared here; entries leave it as the jobs' own notifications arrive.
void CVFileCopyManager::cancelAllJobs()
{
    // The wait keeps serving the calls the jobs make to the main thread while they cancel.
    m_queue.cancelAllOperations();
    m_queue.waitUntilAllOperationsAreFinished();
}

// Runs inside the job's own notification. The pointer tellDelegate holds keeps the job alive after
// its list entry is gone.
void CVFileCopyManager::jobDidEnd(const platform::Notification& notification)
{
    if (auto* job = dynamic_cast<CVFileCopyJob*>(notification.object))
        removeJob(job);
}
