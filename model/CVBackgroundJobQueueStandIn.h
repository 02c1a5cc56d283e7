#pragma once

#include "model/CVBackgroundJobService.h"
#include "platform/core/OperationQueue.h"

#include <QList>

#include <memory>

namespace platform {
class Operation;
}

// What stands in for the file copy and download managers until they exist: one serial queue of jobs.
class CVBackgroundJobQueueStandIn : public CVBackgroundJobService {
public:
    explicit CVBackgroundJobQueueStandIn(const QString& name);

    void addJob(const std::shared_ptr<platform::Operation>& job);
    // The jobs not yet finished, oldest first.
    QList<std::shared_ptr<platform::Operation>> jobs() const override;
    void cancelAllJobs() override;

private:
    platform::OperationQueue m_queue;
};
