#pragma once

#include "exchange/CVDownloadService.h"
#include "model/CVBackgroundJobService.h"
#include "platform/core/OperationQueue.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class CVDownloadJob;
class CVGroup;
class CVImportInfo;

namespace platform {
struct Notification;
}

// The one queue of download jobs and the list of those not yet removed, oldest first. Adding a job lists
// it, announces it (the activity window makes its row, which becomes the job's delegate) and queues it;
// a job that ends is removed and the removal announced. A job added while a sync operation executes waits
// for it. Main thread only.
//
// It is the import requests' CVDownloadService (a web-link request becomes a job carrying the request) and
// the model's CVBackgroundJobService for downloads (quit, library switch and sync ask for its jobs);
// install() puts it in both places.
class CVDownloadManager : public CVDownloadService, public CVBackgroundJobService {
public:
    static inline const QString CVDownloadManagerDidAddJobNotification =
        QStringLiteral("CVDownloadManagerDidAddJobNotification");
    static inline const QString CVDownloadManagerDidRemoveJobNotification =
        QStringLiteral("CVDownloadManagerDidRemoveJobNotification");
    // The observable key of the list.
    static inline const QString DownloadsKey = QStringLiteral("downloads");

    // The shared manager, made at the first call and kept for the process.
    static CVDownloadManager& sharedManager();
    // Makes the shared manager the download service and the downloads' background job service.
    static void install();

    CVDownloadManager();
    ~CVDownloadManager() override;

    // Lists, announces and queues job (see above).
    void addJob(const std::shared_ptr<CVDownloadJob>& job);
    // A job for url into group by action (CVDownloadJob::Action), added; the job is answered.
    std::shared_ptr<CVDownloadJob> addDownloadForURL(const QUrl& url, CVGroup* group, int action,
                                                     const std::shared_ptr<CVImportInfo>& importInfo = nullptr);
    // Takes a listed job out and announces it; anything else is ignored.
    void removeJob(CVDownloadJob* job);

    QList<std::shared_ptr<CVDownloadJob>> downloads() const { return m_downloads; }
    int countOfDownloads() const { return int(m_downloads.size()); }
    std::shared_ptr<CVDownloadJob> objectInDownloadsAtIndex(int index) const { return m_downloads.value(index); }
    // The newest listed job, or none: import and sync operations wait for it.
    std::shared_ptr<CVDownloadJob> dependencyForSyncOperation() const;

    platform::OperationQueue& downloadsQueue() { return m_queue; }

    // CVDownloadService: a job for the request's link, target group and web-link action.
    void startDownload(const std::shared_ptr<CVImportInfo>& request) override;
    std::shared_ptr<platform::Operation> dependencyForImportOperation() const override { return dependencyForSyncOperation(); }
    // CVBackgroundJobService.
    QList<std::shared_ptr<platform::Operation>> jobs() const override;
    void cancelAllJobs() override;

private:
    void jobDidEnd(const platform::Notification& notification);

    QList<std::shared_ptr<CVDownloadJob>> m_downloads;
    platform::OperationQueue m_queue;
};
