#pragma once

#include "exchange/CVCopyFile.h"
#include "exchange/CVFileCopyJobDelegate.h"
#include "model/CVLibraryOperation.h"

#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CVGroup;

// Base of the jobs that copy files into or out of the library; they run on the copy manager's queue.
// Each has its own context on the library's coordinator (see CVLibraryOperation), the counters the
// progress display reads, the nodes found in conflict, and a delegate told about its progress on the
// main thread.
//
// The shared conflicts list and the CVFileCopyJobDelegate are reached through tellDelegate (called with the
// job waiting; it also posts the matching notification) and informDelegate (the same on the main thread
// itself).
class CVFileCopyJob : public CVLibraryOperation {
public:
    static inline const QString CVFileCopyJobWillStartNotification = QStringLiteral("CVFileCopyJobWillStartNotification");
    static inline const QString CVFileCopyJobDidFindConflictsNotification =
        QStringLiteral("CVFileCopyJobDidFindConflictsNotification");
    static inline const QString CVFileCopyJobDidStartNotification = QStringLiteral("CVFileCopyJobDidStartNotification");
    static inline const QString CVFileCopyJobDidStartCopyingFileNotification =
        QStringLiteral("CVFileCopyJobDidStartCopyingFileNotification");
    static inline const QString CVFileCopyJobDidFinishCopyingFileNotification =
        QStringLiteral("CVFileCopyJobDidFinishCopyingFileNotification");
    static inline const QString CVFileCopyJobDidUpdateProgressNotification =
        QStringLiteral("CVFileCopyJobDidUpdateProgressNotification");
    static inline const QString CVFileCopyJobDidEncounterErrorNotification =
        QStringLiteral("CVFileCopyJobDidEncounterErrorNotification");
    static inline const QString CVFileCopyJobDidCancelNotification = QStringLiteral("CVFileCopyJobDidCancelNotification");
    static inline const QString CVFileCopyJobDidEndNotification = QStringLiteral("CVFileCopyJobDidEndNotification");
    static inline const QString CVFileCopyJobConflictsKey = QStringLiteral("CVFileCopyJobConflictsKey");
    static inline const QString CVFileCopyJobErrorKey = QStringLiteral("CVFileCopyJobErrorKey");
    static inline const QString CVFileCopyJobFileKey = QStringLiteral("CVFileCopyJobFileKey");
    // The setting that switches on the copy manager's and the import job's log lines.
    static inline const QString CVFileImportLoggingKey = QStringLiteral("ImportDebug");

    using Conflicts = QList<std::shared_ptr<CVCopyFile>>;

    CVFileCopyJob();

    quint64 numberOfFilesToCopy() const { return m_numberOfFilesToCopy.load(); }
    void setNumberOfFilesToCopy(quint64 count) { m_numberOfFilesToCopy.store(count); }
    quint64 numberOfFilesCopied() const { return m_numberOfFilesCopied.load(); }
    void setNumberOfFilesCopied(quint64 count) { m_numberOfFilesCopied.store(count); }

    // The job keeps its delegate alive.
    std::shared_ptr<CVFileCopyJobDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<CVFileCopyJobDelegate>& delegate);

    // Shared with the job's copy made for the run after conflicts were answered.
    std::shared_ptr<Conflicts> conflicts() const { return m_conflicts; }
    void setConflicts(const std::shared_ptr<Conflicts>& conflicts) { m_conflicts = conflicts; }
    bool isResolvingConflicts() const { return m_isResolvingConflicts.load(); }
    void setIsResolvingConflicts(bool resolving) { m_isResolvingConflicts.store(resolving); }

    // Answers to one conflict: replace what is in the way, or leave the node out. The base does nothing.
    virtual void resolveConflict(const std::shared_ptr<CVCopyFile>& node);
    virtual void removeConflict(const std::shared_ptr<CVCopyFile>& node);

    // Main thread. The group or folder the job concerns; none for the base.
    virtual CVGroup* targetGroup() const { return nullptr; }
    // Import jobs wait for one another by the group they were asked to import into.
    virtual bool isFileImportJob() const { return false; }
    virtual CVGroup* originalDestinationGroup() const { return nullptr; }

    // A new job of the same kind for the run after conflicts, sharing the counters' values and the
    // conflicts list.
    virtual std::shared_ptr<CVFileCopyJob> copy() const = 0;

    QString operationClassName() const override;

    // What the user is told about a file that could not be copied: the reason in plain words (no
    // permission, the disk is full, the name is too long, the file is gone), naming the file by name.
    // Errors of other kinds keep their own description.
    static platform::Error describedFileError(const platform::Error& error, const QString& name);
    // Whether error says the disk (or the user's quota) is full, which no later file gets past.
    static bool isOutOfSpaceError(const platform::Error& error);

protected:
    // Copies the base's fields into a job made by copy().
    void copyFieldsTo(CVFileCopyJob& job) const;
    // On the job's thread: calls the delegate with callback on the main thread, waits for it, then posts
    // name there with userInfo (the job as object; no notification for an empty name). Nothing is called for a job without a delegate but
    // the notification is posted all the same.
    void tellDelegate(const std::function<void(CVFileCopyJobDelegate&)>& callback, const QString& name,
                      const QVariantMap& userInfo = {});
    // The same call and notification made on the main thread itself, for a job that hands several
    // calls over at once.
    void informDelegate(const std::function<void(CVFileCopyJobDelegate&)>& callback, const QString& name,
                        const QVariantMap& userInfo = {});

private:
    std::atomic<quint64> m_numberOfFilesToCopy{0};
    std::atomic<quint64> m_numberOfFilesCopied{0};
    mutable std::mutex m_delegateLock;
    std::shared_ptr<CVFileCopyJobDelegate> m_delegate;
    std::shared_ptr<Conflicts> m_conflicts = std::make_shared<Conflicts>();
    std::atomic<bool> m_isResolvingConflicts{false};
};
