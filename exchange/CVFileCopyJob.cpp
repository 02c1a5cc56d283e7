/*
 * Carries a copy job's news from its own thread to the main thread and turns file errors into
 * wording for the user. Derived jobs call tellDelegate, which blocks the job while informDelegate
 * runs on the main thread: the delegate's callback first, then the notification. The delegate
 * pointer is the state guarded by a lock here, since the job's thread and the main thread both
 * reach it.
 */
#include "exchange/CVFileCopyJob.h"

#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FileManager.h"

#include <cerrno>

CVFileCopyJob::CVFileCopyJob() = default;

// Hands out a shared pointer copied under the lock, so the caller's delegate survives a
// setDelegate that happens right afterwards.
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

namespace {

// The POSIX error beneath a file manager's error, or 0.
int posixCode(const platform::Error& error)
{
    const platform::Error* underlying = error.underlyingError();
    return underlying ? int(underlying->code()) : 0;
}

} // namespace

// Looks at the underlying POSIX code first, then at the file manager's own code, because an error
// may carry only one of them.
bool CVFileCopyJob::isOutOfSpaceError(const platform::Error& error)
{
    const int code = posixCode(error);
    return code == ENOSPC || code == EDQUOT
           || (error.domain() == platform::FileManager::ErrorDomain
               && error.code() == platform::FileManager::WriteOutOfSpaceError);
}

platform::Error CVFileCopyJob::describedFileError(const platform::Error& error, const QString& name)
{
    QString reason;
    const int code = posixCode(error);
    // Tested first, so a full disk reported without a POSIX code, where code is 0, still gets its
    // sentence.
    if (isOutOfSpaceError(error))
        reason = QStringLiteral("There isn\u2019t enough space on the disk to copy \u201c%1\u201d.");
    else if (code == EACCES || code == EPERM)
        reason = QStringLiteral("You don\u2019t have permission to read \u201c%1\u201d.");
    else if (code == ENAMETOOLONG)
        reason = QStringLiteral("The name \u201c%1\u201d is too long.");
    else if (code == ENOENT)
        reason = QStringLiteral("The file \u201c%1\u201d no longer exists.");
    else if (code == EIO)
        reason = QStringLiteral("\u201c%1\u201d could not be read from its disk.");
    if (reason.isEmpty())
        return error;
    platform::Error described = error;
    // The translation is looked up with %1 still in place; the name goes in afterwards.
    described.setLocalizedDescription(platform::localizedString(reason).arg(name));
    return described;
}

// The counters go over by value, but both jobs then hold the same conflicts list. The resolving
// flag is not carried over, so the new job starts with it false.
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
    // The lock is already released when the callback runs, so the callback may itself call
    // setDelegate.
    if (std::shared_ptr<CVFileCopyJobDelegate> target = delegate())
        callback(*target);
    if (!name.isEmpty())
        platform::NotificationCenter::defaultCenter().postNotificationName(name, this, userInfo);
}
