#pragma once

#include "model/CVBackgroundJobService.h"
#include "platform/core/OperationQueue.h"

#include <QList>
#include <QString>

#include <memory>

class CVFileCopyJob;
class CVFolder;
class CVGroup;

namespace platform {
struct Notification;
}

// The one queue every job copying files into or out of the library runs on. It keeps the jobs that
// have not ended (oldest first), makes imports into one destination run one after the other, announces
// added and removed jobs to the activity window and answers which jobs concern a group. Main thread only.
// It is the library manager's file-copy service: before a library closes its jobs are cancelled and
// waited for.
//
// It is the model's CVBackgroundJobService for file copies (the shell installs it at start-up). Imports into
// non-folder groups wait for the previous such import; an import added while a sync operation executes waits
// for it (the sync service in place answers it when it is also a CVSyncOperationSource); exports wait for
// nothing. Jobs leave the list on their end or cancel notification; cancelAllJobs waits on the main thread,
// serving the jobs' calls.
class CVFileCopyManager : public CVBackgroundJobService {
public:
    static inline const QString CVFileCopyManagerDidAddJobNotification =
        QStringLiteral("CVFileCopyManagerDidAddJobNotification");
    static inline const QString CVFileCopyManagerDidRemoveJobNotification =
        QStringLiteral("CVFileCopyManagerDidRemoveJobNotification");

    // The shared manager, made at the first call and kept for the process.
    static CVFileCopyManager& sharedManager();

    CVFileCopyManager();
    ~CVFileCopyManager() override;

    // Gives the job its dependencies (an import also waits for a sync operation that is executing, see
    // CVSyncOperationSource), lists it, announces it (the activity row becomes its delegate then) and
    // queues it.
    void addJob(const std::shared_ptr<CVFileCopyJob>& job);
    // Takes a listed job out and announces it; anything else is ignored.
    void removeJob(CVFileCopyJob* job);
    // The run after conflicts were answered: newJob takes oldJob's place without an announcement, or is
    // added when oldJob is no longer listed.
    void replaceJob(CVFileCopyJob* oldJob, const std::shared_ptr<CVFileCopyJob>& newJob);

    QList<std::shared_ptr<CVFileCopyJob>> copyJobs() const { return m_jobs; }
    int countOfJobs() const { return int(m_jobs.size()); }
    QList<std::shared_ptr<CVFileCopyJob>> jobsForGroup(const CVGroup* group) const;
    // The folder's jobs, then those of each subfolder in turn, depth first.
    QList<std::shared_ptr<CVFileCopyJob>> jobsForFolderAndSubfolders(const CVFolder* folder) const;
    // The import job this import must wait for: the newest queued import into the same folder, or for
    // any other destination the newest queued import not into a folder. Other jobs wait for nothing.
    std::shared_ptr<CVFileCopyJob> dependencyForJob(const CVFileCopyJob* job) const;
    // The newest listed import job, or none.
    std::shared_ptr<CVFileCopyJob> dependencyForSyncOperation() const;

    platform::OperationQueue& jobsQueue() { return m_queue; }

    // CVBackgroundJobService.
    QList<std::shared_ptr<platform::Operation>> jobs() const override;
    void cancelAllJobs() override;

private:
    void jobDidEnd(const platform::Notification& notification);
    static bool logging();

    QList<std::shared_ptr<CVFileCopyJob>> m_jobs;
    platform::OperationQueue m_queue;
};
