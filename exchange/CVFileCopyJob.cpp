#include "exchange/CVFileCopyJob.h"

#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"

CVFileCopyJob::CVFileCopyJob() = default;

std::shared_ptr<CVFileCopyJobDelegate> CVFileCopyJob::delegate() const
{
    std::lock_guard lock(m_delegateLock);
    return m_delegate;
}

void CVFileCopyJob::setDelegate(const std::shared_ptr<CVFileCopyJobDelegate>& delegate)
{
    std::lock_guard lock(m_delegateLock);
    m_delegate = delegate;
}

void CVFileCopyJob::resolveConflict(const std::shared_ptr<CVCopyFile>&) {}

void CVFileCopyJob::removeConflict(const std::shared_ptr<CVCopyFile>&) {}

QString CVFileCopyJob::operationClassName() const
{
    return QStringLiteral("CVFileCopyJob");
}

void CVFileCopyJob::copyFieldsTo(CVFileCopyJob& job) const
{
    job.setNumberOfFilesToCopy(numberOfFilesToCopy());
    job.setNumberOfFilesCopied(numberOfFilesCopied());
    job.setConflicts(m_conflicts);
    job.setDelegate(delegate());
}

void CVFileCopyJob::tellDelegate(const std::function<void(CVFileCopyJobDelegate&)>& callback, const QString& name,
                                 const QVariantMap& userInfo)
{
    // The job stays alive for the call even when its queue lets go of it meanwhile.
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self, callback, name, userInfo] { informDelegate(callback, name, userInfo); });
}

void CVFileCopyJob::informDelegate(const std::function<void(CVFileCopyJobDelegate&)>& callback, const QString& name,
                                   const QVariantMap& userInfo)
{
    if (std::shared_ptr<CVFileCopyJobDelegate> target = delegate())
        callback(*target);
    if (!name.isEmpty())
        platform::NotificationCenter::defaultCenter().postNotificationName(name, this, userInfo);
}
