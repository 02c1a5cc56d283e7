#include "exchange/CVFileImportJob.h"

#include "exchange/CVCopyFolder.h"
#include "exchange/CVImportInfo.h"
#include "exchange/CVImportPathCheck.h"
#include "model/CVFolder.h"
#include "model/CVImportGroup.h"
#include "model/CVImportJournal.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRatingGroup.h"
#include "model/CVRootFolder.h"
#include "model/CVTag.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/data/Packages.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/CVStringExtensions.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

platform::ManagedObjectContext* mainContext()
{
    return CVLibraryManager::sharedManager().managedObjectContext();
}

void settle(platform::ManagedObjectContext* context)
{
    context->processPendingChanges();
    if (platform::UndoManager* undo = context->undoManager())
        undo->removeAllActions();
}

// Why path cannot be imported (gone, a link loop, unreadable, a device, pipe or socket, the library's
// own folder or one holding it), or a null string.
QString unimportableReason(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ELOOP)
            return QStringLiteral("“%1” is a link that leads round in a loop; it was left out.").arg(QFileInfo(path).fileName());
        return QStringLiteral("The file “%1” no longer exists.").arg(QFileInfo(path).fileName());
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return QStringLiteral("“%1” is not a file or folder and was left out.").arg(QFileInfo(path).fileName());
    if (!QFileInfo(path).isReadable())
        return QStringLiteral("The file “%1” cannot be read.").arg(QFileInfo(path).fileName());
    // A folder holding the open library would bring the library into itself.
    const CVImportPathCheck::Refusal refusal = CVImportPathCheck::refusalForPath(path);
    if (refusal == CVImportPathCheck::Refusal::HoldsLibraryFolder)
        return CVImportPathCheck::message(refusal, path);
    return {};
}

// A hand-over of copied files to the main thread waits for this long or this many files at most.
constexpr qint64 HandOverIntervalMs = 100;
constexpr qsizetype HandOverFileCount = 200;
// Files up to this size are copied two at a time.
constexpr qint64 CopiedTwoAtATimeBytes = 1 << 20;

// Looks up the types and display names of the file nodes on the calling thread (the job's), so the
// main thread finds them ready when it makes their placeholders.
void lookUpTypes(const QList<std::shared_ptr<CVCopyFile>>& nodes)
{
    for (const std::shared_ptr<CVCopyFile>& node : nodes) {
        if (node->isFolder())
            continue;
        node->itemType();
        node->displayName();
    }
}

} // namespace

// Looks up the types of the files of every folder of the import on threads of their own, in the order
// the job copies the folders (each thread takes the next folder not yet taken), so the look-ups (which may
// read each file's contents) run while the job copies the folders before. The job waits for a folder's
// files before it makes their placeholders.
class CVFileImportJob::TypeLookAhead {
public:
    static constexpr int Threads = 2;

    TypeLookAhead(const QList<std::shared_ptr<CVCopyFile>>& nodes, std::function<bool()> cancelled)
        : m_cancelled(std::move(cancelled))
    {
        for (const std::shared_ptr<CVCopyFile>& node : nodes)
            if (node->isFolder())
                collect(std::static_pointer_cast<CVCopyFolder>(node));
        m_running = Threads;
        for (int i = 0; i < Threads; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ~TypeLookAhead()
    {
        m_stop.store(true);
        for (std::thread& thread : m_threads)
            thread.join();
    }
    // Blocks until the folder's files have their types, or the look-ahead has stopped (the caller then
    // looks up what is left itself).
    void waitFor(const CVCopyFolder* folder)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_running == 0 || m_typed.contains(folder); });
    }

private:
    void collect(const std::shared_ptr<CVCopyFolder>& folder)
    {
        m_folders.append(folder);
        for (const std::shared_ptr<CVCopyFolder>& sub : folder->folders())
            collect(sub);
    }
    void run()
    {
        try {
            for (;;) {
                const qsizetype index = m_nextFolder.fetch_add(1);
                if (index >= m_folders.size() || m_stop.load() || m_cancelled())
                    break;
                const std::shared_ptr<CVCopyFolder>& folder = m_folders.at(index);
                lookUpTypes(folder->files());
                {
                    std::lock_guard lock(m_mutex);
                    m_typed.insert(folder.get());
                }
                m_changed.notify_all();
            }
        } catch (const std::exception&) {
            // The job looks up what is left itself, and meets the failure on its own thread.
        }
        {
            std::lock_guard lock(m_mutex);
            --m_running;
        }
        m_changed.notify_all();
    }

    std::function<bool()> m_cancelled;
    QList<std::shared_ptr<CVCopyFolder>> m_folders;
    std::atomic<qsizetype> m_nextFolder{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QSet<const CVCopyFolder*> m_typed;
    int m_running = 0;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Copies the small plain files of one folder on two threads at once: a helper thread of its own and the job's
// thread, which copies whatever is next while the file whose turn it is is not done yet. Copies run at most
// Window files ahead of the file the job takes; the job takes each outcome in the folder's order, exactly as
// if it had just made the copy itself. A copy made ahead but never taken (the job stopped, failed or was
// cancelled first) is removed when the copy-ahead ends, so no file stays in the library without its item.
// Every file was journalled before its folder's copying began.
class CVFileImportJob::CopyAhead {
public:
    static constexpr qsizetype Window = 16;

    CopyAhead(QList<std::shared_ptr<CVCopyFile>> files, std::function<bool()> cancelled)
        : m_files(std::move(files))
        , m_outcomes(m_files.size())
        , m_done(m_files.size(), false)
        , m_cancelled(std::move(cancelled))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~CopyAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
        for (qsizetype i = m_taken; i < m_files.size(); ++i)
            if (m_done.at(i) && m_outcomes.at(i).copied)
                platform::FileManager::defaultManager().removeItem(m_files.at(i)->destinationFilename());
    }

    // Whether the file is one of those copied here.
    bool holds(const CVCopyFile* file) const
    {
        return m_taken < m_files.size() && m_files.at(m_taken).get() == file;
    }
    // The outcome of the next file's copy, in the folder's order; copies on this thread meanwhile.
    CopyOutcome take()
    {
        std::unique_lock lock(m_mutex);
        const qsizetype index = m_taken;
        while (!m_done.at(index)) {
            if (claimable(index)) {
                copyNext(lock);
                continue;
            }
            m_changed.wait(lock);
        }
        ++m_taken;
        lock.unlock();
        m_changed.notify_all();
        return m_outcomes.at(index);
    }

private:
    // Whether a file may be claimed now: within the window of the file the job waits for.
    bool claimable(qsizetype waitingFor = -1) const
    {
        const qsizetype base = waitingFor >= 0 ? waitingFor : m_taken;
        return m_next < m_files.size() && m_next < base + Window && !m_stop;
    }
    // Claims the next file and copies it with the lock released.
    void copyNext(std::unique_lock<std::mutex>& lock)
    {
        const qsizetype index = m_next++;
        lock.unlock();
        CopyOutcome outcome;
        if (!m_cancelled()) {
            const std::shared_ptr<CVCopyFile>& file = m_files.at(index);
            outcome.copied = file->copyToDestination(file->destinationFilename(), &outcome.error);
        } else {
            outcome.error = platform::FileManager::errorForPosix(ECANCELED, m_files.at(index)->absoluteFilename(), true);
        }
        lock.lock();
        m_outcomes[index] = outcome;
        m_done[index] = true;
        m_changed.notify_all();
    }
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (claimable() && !m_cancelled()) {
                copyNext(lock);
                continue;
            }
            if (m_next >= m_files.size())
                break;
            m_changed.wait(lock);
        }
    }

    const QList<std::shared_ptr<CVCopyFile>> m_files;
    QList<CopyOutcome> m_outcomes;
    QList<bool> m_done;
    std::function<bool()> m_cancelled;
    qsizetype m_next = 0;  // the next file to claim
    qsizetype m_taken = 0; // the next file the job takes
    bool m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};

CVFileImportJob::CVFileImportJob() = default;

CVFileImportJob::~CVFileImportJob() = default;

std::shared_ptr<CVFileImportJob> CVFileImportJob::importJobForFiles(const QStringList& files, CVGroup* destination,
                                                                    int operationType)
{
    auto job = std::make_shared<CVFileImportJob>();
    job->m_files = files;
    job->m_destination = destination;
    job->m_operationType = operationType;
    job->m_loggingEnabled = platform::UserDefaults::standardUserDefaults().boolForKey(CVFileImportLoggingKey);
    job->m_metadataReader = CVFileMetadataReader::fromUserDefaults();
    return job;
}

void CVFileImportJob::setImportInfo(const std::shared_ptr<CVImportInfo>& info)
{
    m_importInfo = info;
    if (!info)
        return;
    m_preferredItemName = info->preferredItemName();
    m_tagNames = info->tagNames();
    m_comments = info->comments();
    m_rating = info->rating();
}

QString CVFileImportJob::operationClassName() const
{
    return QStringLiteral("CVFileImportJob");
}

void CVFileImportJob::resolveConflict(const std::shared_ptr<CVCopyFile>& node)
{
    node->setIsReplacingOriginal(true);
}

void CVFileImportJob::removeConflict(const std::shared_ptr<CVCopyFile>& node)
{
    conflicts()->removeAll(node);
    if (CVCopyFolder* parent = node->parentFolder()) {
        if (node->isFolder())
            parent->removeFolder(std::static_pointer_cast<CVCopyFolder>(node));
        else
            parent->removeFile(node);
    } else {
        m_filesToImport.removeAll(node);
    }
    quint64 count = 1;
    if (node->isFolder())
        count += quint64(std::static_pointer_cast<CVCopyFolder>(node)->itemCount());
    setNumberOfFilesToCopy(numberOfFilesToCopy() > count ? numberOfFilesToCopy() - count : 0);
}

std::shared_ptr<CVFileCopyJob> CVFileImportJob::copy() const
{
    auto job = std::make_shared<CVFileImportJob>();
    copyFieldsTo(*job);
    job->m_files = m_files;
    job->m_destination = m_destination;
    job->m_operationType = m_operationType;
    job->m_preferredItemName = m_preferredItemName;
    job->m_tagNames = m_tagNames;
    job->m_comments = m_comments;
    job->m_rating = m_rating;
    job->m_loggingEnabled = m_loggingEnabled;
    job->m_metadataReader = m_metadataReader;
    job->m_filesToImport = m_filesToImport;
    job->m_importedItems = m_importedItems;
    job->m_createdItemIDs = m_createdItemIDs;
    job->m_importedFolders = m_importedFolders;
    job->m_importInfo = m_importInfo;
    job->m_groupedItemCount = m_groupedItemCount;
    job->m_copyPrimitive = m_copyPrimitive;
    return job;
}

void CVFileImportJob::main()
{
    if (log())
        util::logLine(QStringLiteral("Import job started"));
    tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobWillStart(this); }, CVFileCopyJobWillStartNotification);
    bool succeeded = true;
    try {
        switch (m_operationType) {
        case Copy:
            succeeded = importFiles(false);
            break;
        case Link:
            succeeded = importFiles(true);
            break;
        case Move:
            succeeded = importFiles(false);
            // An original goes only once the item holding its copy is saved.
            if (succeeded && saveBeforeRemovingOriginals())
                removeOriginalFiles();
            break;
        default:
            break;
        }
    } catch (const std::exception& exception) {
        succeeded = false;
        const platform::Error error = platform::Error::make(CVFileImportErrorDomain, CVFileImportUnknownError,
                                                            QString::fromUtf8(exception.what()));
        util::logLine(QStringLiteral("Error while importing: %1").arg(error.localizedDescription()));
        tellDelegate([this, error](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEncounterError(this, error); },
                     CVFileCopyJobDidEncounterErrorNotification,
                     {{CVFileCopyJobErrorKey, error.localizedDescription()}});
        // The files copied before the failure still become items; the rest stay placeholders.
        try {
            completeCopiedFiles(true);
        } catch (const std::exception& again) {
            util::logLine(QStringLiteral("Error while importing: %1").arg(QString::fromUtf8(again.what())));
        }
    }
    if (isCancelled() && !isResolvingConflicts())
        finish(true);
    else if (succeeded)
        finish(false);
    if (log())
        util::logLine(QStringLiteral("Import job ended"));
}

void CVFileImportJob::prepareToCopy()
{
    if (!m_filesToImport.isEmpty())
        return;
    for (const QString& path : m_files) {
        if (isCancelled())
            return;
        if (log())
            util::logLine(QStringLiteral("Preparing to import file at path: %1").arg(path));
        if (HSExtensions::isHiddenFileAtPath(path))
            continue;
        const QString reason = unimportableReason(path);
        if (!reason.isEmpty()) {
            // Left out with a message in the job's row; the rest goes on.
            reportFileError(CVCopyFile::fileWithFilename(path),
                            platform::Error::make(CVFileImportErrorDomain, CVFileImportUnknownError, reason), false);
            continue;
        }
        // A path handed over as a symbolic link is taken as what it names (the user chose it); its
        // copy reads that, and a move removes only the link itself.
        const bool isSymbolicLink = QFileInfo(path).isSymLink();
        std::shared_ptr<CVCopyFile> node;
        // A linked folder is one item: its link file leads to the folder where it is.
        if (HSExtensions::isDirectoryAtPath(path) && m_operationType != Link) {
            auto folder = CVCopyFolder::folderWithFilename(path);
            for (const CVCopyFolder::LeftOutEntry& entry : folder->leftOutEntries())
                reportFileError(CVCopyFile::fileWithFilename(entry.path),
                                platform::Error::make(CVCopyFile::CVCopyFileErrorDomain, CVCopyFile::EntryLeftOutError,
                                                      entry.reason),
                                false);
            folder->clearLeftOutEntries();
            node = folder;
        } else {
            node = CVCopyFile::fileWithFilename(path);
            if (isSymbolicLink)
                node->setSourcePath(QFileInfo(path).canonicalFilePath());
        }
        node->setIsSymbolicLink(isSymbolicLink);
        node->setIdentity(CVCopyFile::identityOfEntry(path));
        m_filesToImport.append(node);
    }
    if (m_filesToImport.size() == 1 && !m_preferredItemName.isEmpty()) {
        const QString extension = QFileInfo(m_filesToImport.first()->filename()).suffix();
        m_filesToImport.first()->setPreferredFilename(
            extension.isEmpty() ? m_preferredItemName : m_preferredItemName + QLatin1Char('.') + extension);
    }
    lookUpTypes(m_filesToImport);
    quint64 count = 0;
    for (const std::shared_ptr<CVCopyFile>& node : m_filesToImport) {
        if (node->isIrresolvableConflict())
            continue;
        count += 1;
        if (node->isFolder())
            count += quint64(std::static_pointer_cast<CVCopyFolder>(node)->itemCount());
    }
    setNumberOfFilesToCopy(count);
}

bool CVFileImportJob::checkForConflicts()
{
    if (!conflicts()->isEmpty())
        return true;
    // The check reads the library's items: it runs on the main thread while the job waits.
    QList<std::shared_ptr<CVCopyFile>> found;
    platform::MainThread::performAndWait([&] {
        CVLibrary* library = CVLibraryManager::sharedManager().library();
        // A run after a stop for a failed file checks only what the runs before it left untouched:
        // what they copied, what failed and the folders they made are no conflicts of this import.
        QList<std::shared_ptr<CVCopyFile>> untouched;
        for (const auto& node : m_filesToImport)
            if (!node->isCopied() && !node->encounteredError() && node->objectID().isNull())
                untouched.append(node);
        found = CVCopyFile::detectImportConflicts(untouched, m_destination, library, m_operationType == Link);
    });
    if (found.isEmpty())
        return true;
    *conflicts() = found;
    if (log())
        for (const auto& node : found)
            util::logLine(QStringLiteral("Conflict type %1 found for filename: %2").arg(node->conflictType()).arg(node->filename()));
    setIsResolvingConflicts(true);
    cancel();
    const QList<std::shared_ptr<CVCopyFile>> list = found;
    QVariantList nodes;
    for (const auto& node : list)
        nodes << QVariant::fromValue(node->absoluteFilename());
    tellDelegate([this, list](CVFileCopyJobDelegate& d) { d.fileCopyJobDidFindConflicts(this, list); },
                 CVFileCopyJobDidFindConflictsNotification, {{CVFileCopyJobConflictsKey, nodes}});
    return false;
}

bool CVFileImportJob::importFiles(bool link)
{
    prepareToCopy();
    if (!checkForConflicts() || isCancelled())
        return false;
    // The folders' files are typed from now on, while the journal begins and the folders are made (their
    // file nodes are the look-ahead's alone until the copying waits for them).
    TypeLookAhead lookAhead(m_filesToImport, [this] { return isCancelled(); });
    m_lookAhead = &lookAhead;
    struct Forget {
        TypeLookAhead*& lookAhead;
        ~Forget() { lookAhead = nullptr; }
    } forget{m_lookAhead};
    tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidStart(this); }, CVFileCopyJobDidStartNotification);
    if (!beginJournal())
        return false;
    if (!makeFolders())
        return false;
    QList<std::shared_ptr<CVCopyFile>> topFiles;
    for (const auto& node : m_filesToImport)
        if (!node->isFolder() && !node->isCopied() && !node->encounteredError() && !node->isIrresolvableConflict())
            topFiles.append(node);
    platform::Error journalError;
    platform::MainThread::performAndWait([&] {
        auto* folder = dynamic_cast<CVFolder*>(m_destination);
        createPlaceholders(topFiles, folder ? folder->absoluteFilename() : QString(), m_destination, &journalError);
    });
    if (!journalError.isNull()) {
        // Nothing is copied that an interruption could leave without its item.
        util::logLine(QStringLiteral("Error while importing: %1").arg(journalError.localizedDescription()));
        cancel();
        tellDelegate([this, journalError](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEncounterError(this, journalError); },
                     CVFileCopyJobDidEncounterErrorNotification, {{CVFileCopyJobErrorKey, journalError.localizedDescription()}});
        return false;
    }
    m_sinceHandOver.start();
    bool succeeded = true;
    for (const std::shared_ptr<CVCopyFile>& node : m_filesToImport) {
        if (isCancelled())
            break;
        if (node->isCopied() || node->encounteredError() || node->isIrresolvableConflict())
            continue;
        if (node->isFolder()) {
            succeeded = copyFolder(std::static_pointer_cast<CVCopyFolder>(node), dynamic_cast<CVFolder*>(m_destination));
        } else {
            succeeded = importFile(node, link);
        }
        if (!succeeded)
            break;
    }
    // The job's outcome is told once every group is completed: the last completion may cancel it.
    completeCopiedFiles(true);
    return succeeded && !isCancelled();
}

bool CVFileImportJob::importFile(const std::shared_ptr<CVCopyFile>& node, bool link, const CopyOutcome* madeAhead)
{
    // A replacement is handed over on its own: once the file in its way is gone it is always completed.
    if (node->isReplacingOriginal())
        completeCopiedFiles();
    if (log()) {
        util::logLine((link ? QStringLiteral("Linking file: %1") : QStringLiteral("Copying file: %1")).arg(node->filename()));
        if (node->isReplacingOriginal() && !link)
            util::logLine(QStringLiteral("File will be replaced: %1").arg(node->filename()));
    }
    platform::Error error;
    const QString destination = node->destinationFilename();
    bool done = false;
    if (madeAhead) {
        done = madeAhead->copied;
        error = madeAhead->error;
    } else {
        done = link              ? node->linkToDestination(destination, &error)
               : m_copyPrimitive ? m_copyPrimitive(*node, destination, &error)
                                 : node->copyToDestination(destination, &error);
    }
    setNumberOfFilesCopied(numberOfFilesCopied() + 1);
    if (!done) {
        node->setEncounteredError(true);
        // What was copied before the failure stays imported.
        completeCopiedFiles();
        const QString source = node->absoluteFilename();
        tellDelegate([this, source](CVFileCopyJobDelegate& d) { d.fileCopyJobDidStartCopyingFile(this, source); },
                     CVFileCopyJobDidStartCopyingFileNotification, {{CVFileCopyJobFileKey, source}});
        const platform::Error described = describedFileError(error, node->displayName());
        if (isOutOfSpaceError(error)) {
            // No later file fits either: the whole import stops with the reason, and the items made
            // before keep their files.
            util::logLine(QStringLiteral("Error while importing: %1").arg(described.localizedDescription()));
            cancel();
            tellDelegate([this, described](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEncounterError(this, described); },
                         CVFileCopyJobDidEncounterErrorNotification,
                         {{CVFileCopyJobErrorKey, described.localizedDescription()}});
            return false;
        }
        reportFileError(node, described, true);
        return false;
    }
    node->setIsCopied(true);
    m_copied.append({node, m_metadataReader.metadataForFile(node->absoluteFilename())});
    if (node->isReplacingOriginal() || m_copied.size() >= HandOverFileCount
        || m_sinceHandOver.elapsed() >= HandOverIntervalMs)
        completeCopiedFiles();
    return true;
}

void CVFileImportJob::completeCopiedFiles(bool wait)
{
    m_sinceHandOver.start();
    if (m_copied.isEmpty()) {
        if (wait && m_handOverPending.load())
            platform::MainThread::performAndWait([] {});
        return;
    }
    // The main thread completes the group while the job copies the next one; a second group is handed
    // over once the first is completed, and the job copies on while the main thread completes it. Every
    // later call of the job to the main thread comes after it in the same queue, so a folder's save, an
    // error or the job's end always find the group completed.
    auto files = std::make_shared<QList<CopiedFile>>(std::exchange(m_copied, {}));
    std::shared_ptr<platform::Operation> self = shared_from_this();
    auto complete = [this, self, files] {
        try {
            completeItems(*files);
        } catch (const std::exception& exception) {
            util::logLine(QStringLiteral("Error while importing: %1").arg(QString::fromUtf8(exception.what())));
        }
        m_handOverPending.store(false);
    };
    if (wait) {
        m_handOverPending.store(true);
        platform::MainThread::performAndWait(complete);
        return;
    }
    // The group before is completed ahead of anything queued after it.
    if (m_handOverPending.load())
        platform::MainThread::performAndWait([] {});
    m_handOverPending.store(true);
    platform::MainThread::performLater(complete);
}

void CVFileImportJob::completeItems(const QList<CopiedFile>& files)
{
    qsizetype completed = 0;
    {
        m_tagsByName.clear();
        for (const CopiedFile& file : files) {
            // A cancel (also one the delegate makes just now) stops the completion; a replacement is
            // completed all the same, as the file it replaced is gone.
            if (isCancelled() && !file.node->isReplacingOriginal())
                break;
            const QString source = file.node->absoluteFilename();
            informDelegate([this, source](CVFileCopyJobDelegate& d) { d.fileCopyJobDidStartCopyingFile(this, source); },
                           CVFileCopyJobDidStartCopyingFileNotification, {{CVFileCopyJobFileKey, source}});
            if (file.node->isReplacingOriginal()) {
                const std::shared_ptr<CVCopyFile> node = file.node;
                informDelegate([this, node](CVFileCopyJobDelegate& d) { d.fileImportJobWillReplaceFile(this, node); },
                               CVFileImportJobWillReplaceFileNotification, {{CVFileCopyJobFileKey, source}});
            }
            completeItem(file);
            ++completed;
            informDelegate([this, source](CVFileCopyJobDelegate& d) { d.fileCopyJobDidFinishCopyingFile(this, source); },
                           CVFileCopyJobDidFinishCopyingFileNotification, {{CVFileCopyJobFileKey, source}});
        }
        m_tagsByName.clear();
        if (platform::ManagedObjectContext* context = mainContext())
            settle(context);
        if (completed > 0)
            informDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidUpdateProgress(this); },
                           CVFileCopyJobDidUpdateProgressNotification);
    }
    // Copies whose items were not completed leave with their placeholders.
    for (qsizetype i = completed; i < files.size(); ++i) {
        files.at(i).node->setIsCopied(false);
        platform::FileManager::defaultManager().removeItem(files.at(i).node->destinationFilename());
    }
}

CVFolder* CVFileImportJob::makeFolder(const std::shared_ptr<CVCopyFolder>& node, CVFolder* parent,
                                      const QString& comments, QString* directory, bool* madeNow)
{
    platform::ManagedObjectContext* context = mainContext();
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    if (!context || !library)
        return nullptr;
    const QString name = HSExtensions::stringSanitizedForFileName(QFileInfo(node->filename()).fileName());
    const QString& folderComments = comments;
    CVFolder* base = parent ? parent : library->rootFolder();
    // A run after a stop for a failed file goes on in the folder the run before made.
    if (!node->objectID().isNull()) {
        auto* earlier = dynamic_cast<CVFolder*>(context->existingObjectWithID(node->objectID()));
        if (earlier && !earlier->isDeleted()) {
            *directory = earlier->absoluteFilename();
            return earlier;
        }
    }
    // A folder that replaces one is filled under a free name beside it and takes its place only once
    // complete (replaceFolder): a copy that fails or is cancelled leaves the old folder whole.
    QString madeName = name;
    if (node->isReplacingOriginal()) {
        if (platform::FileManager::defaultManager().fileExists(QDir(base->absoluteFilename()).filePath(name)))
            madeName = HSExtensions::makeFilenameUniqueInDirectory(name, base->absoluteFilename());
        else if (CVFolder* stale = base->folderWithName(HSExtensions::fileSystemRepresentationString(name)))
            removeReplacedFolder(node, stale, QDir(base->absoluteFilename()).filePath(name)); // nothing of it on disk
    }
    auto* made = dynamic_cast<CVFolder*>(context->insertNewObjectForEntityForName(QStringLiteral("Folder")));
    if (!made)
        return nullptr;
    base->addFoldersObject(made);
    made->setName(madeName);
    if (!folderComments.isEmpty())
        made->setComments(folderComments);
    m_importedFolders.append(made);
    context->obtainPermanentIDsForObjects({made});
    node->setObjectID(made->objectID());
    *directory = made->absoluteFilename();
    if (madeNow)
        *madeNow = true;
    const platform::ManagedObjectID id = made->objectID();
    informDelegate([this, id](CVFileCopyJobDelegate& d) { d.fileImportJobDidImportFolderWithID(this, id); },
                   CVFileImportJobDidImportFolderNotification, {{CVFileImportJobNewItemIDKey, QVariant::fromValue(id)}});
    return made;
}

bool CVFileImportJob::makeFolders()
{
    // Every folder of the import is made, and saved, before any file is copied and any placeholder made:
    // a run cut short finds the folders of its files in the store, and the store holds no placeholder of
    // the job's own. One hand-over and one save for the whole tree.
    QList<std::shared_ptr<CVCopyFolder>> folders;
    std::function<void(const std::shared_ptr<CVCopyFolder>&)> collect = [&](const std::shared_ptr<CVCopyFolder>& folder) {
        folders.append(folder);
        for (const auto& sub : folder->folders())
            if (!sub->isCopied() && !sub->encounteredError() && !sub->isIrresolvableConflict())
                collect(sub);
    };
    for (const auto& node : m_filesToImport)
        if (node->isFolder() && !node->isCopied() && !node->encounteredError() && !node->isIrresolvableConflict())
            collect(std::static_pointer_cast<CVCopyFolder>(node));
    if (folders.isEmpty())
        return true;
    QHash<const CVCopyFolder*, QString> comments;
    for (const auto& folder : folders) {
        if (isCancelled())
            return false;
        comments.insert(folder.get(), m_metadataReader.commentsForFolder(folder->absoluteFilename()));
        if (folder->isReplacingOriginal() && log())
            util::logLine(QStringLiteral("Replacing folder: %1").arg(folder->filename()));
    }
    platform::MainThread::performAndWait([&] {
        QHash<const CVCopyFolder*, CVFolder*> made;
        for (const auto& folder : folders) {
            CVFolder* parent = folder->parentFolder() ? made.value(folder->parentFolder())
                                                      : dynamic_cast<CVFolder*>(m_destination);
            if (folder->parentFolder() && !parent)
                continue; // its parent could not be made: copyFolder tells
            MadeFolder entry;
            bool madeNow = false;
            CVFolder* result = makeFolder(folder, parent, comments.value(folder.get()), &entry.directory, &madeNow);
            if (!result)
                continue;
            entry.folder = result;
            entry.madeNow = madeNow;
            made.insert(folder.get(), result);
            m_madeFolders.insert(folder.get(), entry);
        }
        if (!made.isEmpty())
            CVLibraryManager::sharedManager().saveLibrary();
    });
    return !isCancelled();
}

void CVFileImportJob::removeFoldersNotEntered(platform::ManagedObjectContext* context)
{
    // Made for the tree ahead of its files, but never reached: a cancelled import leaves only the folders
    // it went into. Deepest first, so a parent is empty when its turn comes.
    QList<std::pair<platform::ManagedObjectID, QString>> unused;
    std::function<void(const std::shared_ptr<CVCopyFolder>&)> visit = [&](const std::shared_ptr<CVCopyFolder>& folder) {
        for (const auto& sub : folder->folders())
            visit(sub);
        const auto found = m_madeFolders.constFind(folder.get());
        if (found != m_madeFolders.constEnd() && found->madeNow && !found->entered)
            unused.append({folder->objectID(), found->directory});
    };
    for (const auto& node : m_filesToImport)
        if (node->isFolder())
            visit(std::static_pointer_cast<CVCopyFolder>(node));
    for (const auto& [id, directory] : unused) {
        auto* folder = dynamic_cast<CVFolder*>(context->existingObjectWithID(id));
        if (!folder || folder->isDeleted() || !folder->allItemsInFolders().isEmpty())
            continue;
        m_importedFolders.removeAll(folder);
        context->deleteObject(folder);
        QDir().rmdir(directory);
    }
}

bool CVFileImportJob::copyFolder(const std::shared_ptr<CVCopyFolder>& node, CVFolder* parent)
{
    if (log())
        util::logLine(QStringLiteral("Copying folder: %1").arg(node->filename()));
    if (m_lookAhead)
        m_lookAhead->waitFor(node.get());
    lookUpTypes(node->files());
    CVFolder* made = nullptr;
    QString directory;
    const auto madeBefore = m_madeFolders.find(node.get());
    if (madeBefore != m_madeFolders.end()) {
        madeBefore->entered = true;
        made = madeBefore->folder;
        directory = madeBefore->directory;
    } else {
        // A folder the tree's making left out is made on its own and saved at once: the items of the
        // files copied so far are completed first (they are ahead in the main thread's queue), so the
        // store never holds a placeholder.
        completeCopiedFiles();
        const QString folderComments = m_metadataReader.commentsForFolder(node->absoluteFilename());
        if (node->isReplacingOriginal() && log())
            util::logLine(QStringLiteral("Replacing folder: %1").arg(node->filename()));
        platform::MainThread::performAndWait([&] {
            bool madeNow = false;
            made = makeFolder(node, parent, folderComments, &directory, &madeNow);
            // Saved before any of its files is copied, so a run cut short finds its folder in the store.
            if (madeNow)
                CVLibraryManager::sharedManager().saveLibrary();
        });
    }
    if (!made) {
        platform::Error error = platform::Error::make(CVFileImportErrorDomain, CVFileImportUnknownError,
                                                      QStringLiteral("The folder could not be created."));
        reportFileError(node, error, true);
        return false;
    }
    // Each file goes to its name in the new folder. Its placeholder is made on the main thread while
    // the copying starts; it is in place before its item is completed, which comes later in the queue.
    // Names that sanitising makes equal (a line break ends a name) get a number, as in a type folder.
    QList<PlaceholderSpec> specs;
    QSet<QString> taken;
    for (const auto& sub : node->folders())
        taken.insert(HSExtensions::stringSanitizedForFileName(QFileInfo(sub->filename()).fileName()));
    for (const std::shared_ptr<CVCopyFile>& file : node->files()) {
        if (file->isIrresolvableConflict() || file->isCopied() || file->encounteredError())
            continue;
        QString fileName = HSExtensions::stringSanitizedForFileName(file->preferredFilename());
        if (taken.contains(fileName)) {
            const QFileInfo parts(fileName);
            const QString extension = parts.suffix().isEmpty() ? QString() : QLatin1Char('.') + parts.suffix();
            const QString stem = parts.suffix().isEmpty() ? fileName : parts.completeBaseName();
            for (int n = 1; n < 10000 && taken.contains(fileName); ++n)
                fileName = HSExtensions::stringSanitizedForFileName(QStringLiteral("%1 %2%3").arg(stem).arg(n).arg(extension));
        }
        taken.insert(fileName);
        file->setDestinationFilename(QDir(directory).filePath(fileName));
        specs.append({file, file->itemType(), QFileInfo(file->destinationFilename()).fileName(), file->displayName()});
    }
    setNumberOfFilesCopied(numberOfFilesCopied() + 1);
    platform::Error journalError;
    QString reason;
    if (m_operationType == Move && m_journal && !m_journal->recordFolder(node->absoluteFilename(), &reason))
        journalError = platform::Error::make(CVFileImportErrorDomain, CVFileImportUnknownError,
                                             QStringLiteral("The import journal could not be written: %1").arg(reason));
    if (!journalError.isNull() || !journalFiles(specs, &journalError)) {
        reportFileError(node, journalError, true);
        return false;
    }
    std::shared_ptr<platform::Operation> self = shared_from_this();
    const platform::ManagedObjectID folderID = node->objectID();
    platform::MainThread::performLater([this, self, specs, folderID] {
        platform::ManagedObjectContext* context = mainContext();
        auto* folder = context ? dynamic_cast<CVFolder*>(context->existingObjectWithID(folderID)) : nullptr;
        if (folder)
            addPlaceholders(specs, folder);
        informDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidUpdateProgress(this); },
                       CVFileCopyJobDidUpdateProgressNotification);
    });
    // The plain copies of the folder's small files run two at a time, as their cost is in opening, naming
    // and closing rather than in the bytes; a large file, a replacement, and a copy made another way (a
    // test's), go on their own in their turn.
    QList<std::shared_ptr<CVCopyFile>> plain;
    for (const auto& file : node->files()) {
        const std::optional<CVCopyFile::WalkedState>& walked = file->walkedState();
        if (!file->isCopied() && !file->encounteredError() && !file->isIrresolvableConflict() && !file->isReplacingOriginal()
            && walked && walked->size >= 0 && walked->size <= CopiedTwoAtATimeBytes)
            plain.append(file);
    }
    std::optional<CopyAhead> ahead;
    if (!m_copyPrimitive && plain.size() > 1)
        ahead.emplace(plain, [this] { return isCancelled(); });
    for (const auto& file : node->files()) {
        if (isCancelled())
            return true;
        if (file->isCopied() || file->encounteredError() || file->isIrresolvableConflict())
            continue;
        if (ahead && ahead->holds(file.get())) {
            const CopyOutcome outcome = ahead->take();
            // A cancel that came meanwhile stopped the copy: the job ends as cancelled, without an error.
            if (!outcome.copied && isCancelled())
                return true;
            if (!importFile(file, false, &outcome))
                return false;
        } else if (!importFile(file, false)) {
            return false;
        }
    }
    ahead.reset();
    for (const auto& folder : node->folders()) {
        if (isCancelled())
            return true;
        if (!copyFolder(folder, made))
            return false;
    }
    if (node->isReplacingOriginal() && !node->parentFolder() && !isCancelled()) {
        // Every item of the new folder is completed before it takes the old one's place; a cancel
        // meanwhile leaves the old folder where it is.
        completeCopiedFiles(true);
        if (isCancelled())
            return true;
        platform::Error error;
        bool replaced = false;
        std::shared_ptr<platform::Operation> self = shared_from_this();
        platform::MainThread::performAndWait([&] { replaced = replaceFolder(node, &error); });
        if (!replaced) {
            reportFileError(node, error, true);
            return false;
        }
    }
    node->setIsCopied(true);
    return true;
}

void CVFileImportJob::announceReplacedFolder(const std::shared_ptr<CVCopyFolder>& node, CVFolder* existing)
{
    const platform::ManagedObjectID existingID = existing ? existing->objectID() : platform::ManagedObjectID();
    informDelegate([this, node](CVFileCopyJobDelegate& d) { d.fileImportJobWillReplaceFolder(this, node); },
                   CVFileImportJobWillReplaceFolderNotification, {{CVFileImportJobFolderKey, QVariant::fromValue(existingID)}});
}

void CVFileImportJob::removeReplacedFolder(const std::shared_ptr<CVCopyFolder>& node, CVFolder* existing,
                                           const QString& path, bool announce)
{
    platform::ManagedObjectContext* context = mainContext();
    if (!context)
        return;
    if (announce)
        announceReplacedFolder(node, existing);
    if (existing) {
        for (CVItem* item : existing->allItemsInFolders())
            context->deleteObject(item);
        for (CVFolder* sub : existing->allSubfolders())
            context->deleteObject(sub);
        context->deleteObject(existing);
    }
    platform::NotificationCenter::defaultCenter().postNotificationName(CVFileImportJobDidRemoveFolderNotification, this,
                                                                       {{QStringLiteral("filename"), path}});
    settle(context);
}

bool CVFileImportJob::replaceFolder(const std::shared_ptr<CVCopyFolder>& node, platform::Error* error)
{
    platform::ManagedObjectContext* context = mainContext();
    auto* folder = context ? dynamic_cast<CVFolder*>(context->existingObjectWithID(node->objectID())) : nullptr;
    CVFolder* base = folder ? folder->parent() : nullptr;
    if (!folder || !base) {
        *error = platform::Error::make(CVFileImportErrorDomain, CVFileImportUnknownError,
                                       QStringLiteral("The folder could not be created."));
        return false;
    }
    // In the form the folder stores its name.
    const QString name = HSExtensions::fileSystemRepresentationString(
        HSExtensions::stringSanitizedForFileName(QFileInfo(node->filename()).fileName()));
    if (folder->name() == name)
        return true; // nothing stood in its way when it was made
    const QString path = QDir(base->absoluteFilename()).filePath(name);
    CVFolder* existing = base->folderWithName(name);
    announceReplacedFolder(node, existing);
    // What stands at the name is moved aside, the new folder takes the name, and only then the old
    // one goes: should the rename fail, the old folder is put back and the new one keeps its free name.
    const QString aside = CVCopyFile::partialPathFor(path);
    const QByteArray encodedPath = QFile::encodeName(path);
    const QByteArray encodedAside = QFile::encodeName(aside);
    platform::FileManager& files = platform::FileManager::defaultManager();
    const bool inTheWay = files.fileExists(path);
    if (inTheWay && ::rename(encodedPath.constData(), encodedAside.constData()) != 0) {
        *error = platform::FileManager::errorForPosix(errno, path, true);
        util::logLine(QStringLiteral("Unable to remove folder at path: %1").arg(path));
        return false;
    }
    folder->setName(name);
    if (folder->name() != name) {
        if (inTheWay)
            ::rename(encodedAside.constData(), encodedPath.constData());
        *error = platform::FileManager::errorForPosix(EEXIST, path, true);
        util::logLine(QStringLiteral("Unable to put the replacing folder in place at path: %1").arg(path));
        return false;
    }
    removeReplacedFolder(node, existing && existing != folder ? existing : nullptr, path, false);
    if (inTheWay && !files.removeItem(aside))
        util::logLine(QStringLiteral("Unable to remove the replaced folder at path: %1").arg(aside));
    // The store follows the files at once: the replaced folder's items are gone with it.
    CVLibraryManager::sharedManager().saveLibrary();
    return true;
}

void CVFileImportJob::createPlaceholders(const QList<std::shared_ptr<CVCopyFile>>& nodes, const QString& directory,
                                         CVGroup* group, platform::Error* error)
{
    QList<PlaceholderSpec> specs;
    for (const std::shared_ptr<CVCopyFile>& node : nodes) {
        if (node->isFolder() || node->isIrresolvableConflict())
            continue;
        // The placeholder's name is where the file will be written.
        QString destination;
        if (!directory.isEmpty()) {
            QString name = HSExtensions::stringSanitizedForFileName(node->preferredFilename());
            destination = QDir(directory).filePath(name);
        } else {
            destination = node->destinationFilenameInGroup(group);
        }
        node->setDestinationFilename(destination);
        specs.append({node, node->itemType(), QFileInfo(destination).fileName(), node->displayName()});
    }
    // Journalled before the placeholders are made and any of them is copied.
    if (!journalFiles(specs, error))
        return;
    addPlaceholders(specs, group);
}

void CVFileImportJob::addPlaceholders(const QList<PlaceholderSpec>& specs, CVGroup* group)
{
    platform::ManagedObjectContext* context = mainContext();
    CVLibrary* library = CVLibraryManager::sharedManager().library();
    if (!context || !library || specs.isEmpty())
        return;
    auto* folder = group && group->groupType() == CVFolderGroupType ? dynamic_cast<CVFolder*>(group) : nullptr;
    QList<CVItem::PlaceholderFile> files;
    files.reserve(specs.size());
    for (const PlaceholderSpec& spec : specs)
        files.append({spec.itemType, spec.filename, spec.displayName});
    const QList<CVItem*> made = CVItem::placeholderItemsForFiles(files, folder, context);
    QList<CVItem*> placeholders;
    placeholders.reserve(made.size());
    for (qsizetype i = 0; i < made.size(); ++i) {
        CVItem* item = made.at(i);
        if (!item)
            continue;
        specs.at(i).node->setObjectID(item->objectID());
        m_createdItemIDs.insert(item->objectID());
        placeholders.append(item);
    }
    if (placeholders.isEmpty())
        return;
    switch (group ? group->groupType() : 0) {
    case CVFolderGroupType:
        if (folder)
            folder->addItems(placeholders);
        break;
    case CVItemGroupType:
        if (auto* itemGroup = dynamic_cast<CVItemGroup*>(group))
            itemGroup->addItems(placeholders);
        break;
    case CVTagGroupType:
        if (auto* tag = dynamic_cast<CVTag*>(group))
            for (CVItem* item : placeholders)
                item->addTags({tag});
        break;
    case CVLabelGroupType:
        if (auto* label = dynamic_cast<CVLabel*>(group))
            for (CVItem* item : placeholders)
                item->setLabel(label);
        break;
    case CVRatingGroupType:
        if (auto* rating = dynamic_cast<CVRatingGroup*>(group))
            for (CVItem* item : placeholders)
                item->setRating(rating->rating());
        break;
    default:
        break;
    }
    library->libraryGroup()->addItems(placeholders);
    settle(context);
}

void CVFileImportJob::completeItem(const CopiedFile& file)
{
    platform::ManagedObjectContext* context = mainContext();
    if (!context)
        return;
    const std::shared_ptr<CVCopyFile>& node = file.node;
    platform::NotificationCenter::defaultCenter().postNotificationName(CVFileImportJobWillImportItemNotification, this);
    auto* item = dynamic_cast<CVItem*>(context->existingObjectWithID(node->objectID()));
    if (!item)
        return;
    m_importedItems.append(item);
    if (CVExtensions::isEncryptedFile(item->filename()))
        item->setIsEncrypted(true);
    // The request's comments replace the file's own.
    item->setComments(m_comments.isEmpty() ? file.metadata.comments : m_comments);
    QList<CVTag*> tags;
    for (const QString& name : file.metadata.tagNames + m_tagNames) {
        CVTag*& tag = m_tagsByName[name];
        if (!tag)
            tag = CVTag::existingTagWithName(name, context);
        if (!tag)
            tag = CVTag::tagWithName(name, context);
        if (tag && !tags.contains(tag))
            tags.append(tag);
    }
    if (!tags.isEmpty())
        item->addTags(tags);
    if (m_importInfo && m_importInfo->label())
        item->setLabel(m_importInfo->label());
    if (m_rating > 0.0)
        item->setRating(m_rating);
    if (node->isReplacingOriginal() && !node->originalObjectID().isNull()) {
        if (auto* original = dynamic_cast<CVItem*>(context->existingObjectWithID(node->originalObjectID()))) {
            if (original != item) {
                original->setFolder(nullptr);
                for (CVItemGroup* group : original->groups())
                    group->removeItemsObject(original);
                context->deleteObject(original);
            }
        }
    }
    item->setIsPlaceholder(false);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVFileImportJobDidImportItemNotification, item);
}

void CVFileImportJob::reportFileError(const std::shared_ptr<CVCopyFile>& node, const platform::Error& error,
                                      bool cancels)
{
    util::logLine(QStringLiteral("Error while importing file: %1").arg(error.localizedDescription()));
    if (cancels)
        cancel();
    const QString path = node->absoluteFilename();
    tellDelegate([this, error, node](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEncounterErrorCopyingFile(this, error, node); },
                 CVFileCopyJobDidEncounterErrorNotification,
                 {{CVFileCopyJobFileKey, path}, {CVFileCopyJobErrorKey, error.localizedDescription()}});
}

void CVFileImportJob::removeOriginalFiles()
{
    tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileImportJobDidStartRemovingOriginalFiles(this); }, {});
    for (const auto& node : m_filesToImport) {
        if (isCancelled())
            break;
        if (!node->isIrresolvableConflict())
            removeOriginal(node);
    }
    if (m_importInfo)
        platform::MainThread::performAndWait([this] { m_importInfo->removeTemporaryFiles(); });
    tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileImportJobDidFinishRemovingOriginalFiles(this); }, {});
}

void CVFileImportJob::removeOriginal(const std::shared_ptr<CVCopyFile>& node)
{
    // Only what was copied goes, by the path the walk took and only while that path still names the
    // entry the walk saw: hidden entries and entries left out keep their folder, a link goes as the link
    // (what it names stays), and nothing is ever removed through a link.
    if (!node->isStillWalkedEntry()) {
        util::logLine(QStringLiteral("Not removing %1: it changed since it was imported").arg(node->absoluteFilename()));
        return;
    }
    if (!node->isFolder()) {
        if (node->isCopied())
            platform::FileManager::defaultManager().removeItem(node->absoluteFilename());
        return;
    }
    auto folder = std::static_pointer_cast<CVCopyFolder>(node);
    if (folder->isSymbolicLink()) {
        if (folder->isCopied())
            ::unlink(QFile::encodeName(folder->absoluteFilename()).constData());
        return;
    }
    for (const auto& file : folder->files())
        removeOriginal(file);
    for (const auto& sub : folder->folders())
        removeOriginal(sub);
    QDir().rmdir(folder->absoluteFilename());
}

void CVFileImportJob::finish(bool cancelled)
{
    std::shared_ptr<platform::Operation> self = shared_from_this();
    if (cancelled)
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobWillCancel(this); }, {});
    platform::MainThread::performAndWait([this, self, cancelled] {
        platform::ManagedObjectContext* context = mainContext();
        if (cancelled && context) {
            for (const auto& node : m_filesToImport)
                node->removePlaceholderItems(context);
            removeFoldersNotEntered(context);
            settle(context);
            util::logLine(QStringLiteral("Import job cancelled: %1 items imported").arg(m_importedItems.size()));
        }
        // A run that goes on after a stop adds a group for its own items only.
        if (m_importedItems.size() > m_groupedItemCount && context) {
            CVImportGroup::importGroupWithDataType(1, m_importedItems.mid(m_groupedItemCount));
            m_groupedItemCount = m_importedItems.size();
            settle(context);
        }
        // Once everything the run did is saved, its journal has nothing left to tell.
        if (context && CVLibraryManager::sharedManager().saveLibrary() && m_journal)
            m_journal->finish();
    });
    if (cancelled)
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidCancel(this); }, CVFileCopyJobDidCancelNotification);
    else
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEnd(this); }, CVFileCopyJobDidEndNotification);
}

bool CVFileImportJob::beginJournal()
{
    bool begun = false;
    platform::MainThread::performAndWait([this, &begun] {
        CVLibraryManager& manager = CVLibraryManager::sharedManager();
        CVImportJournal::Header header;
        header.operationType = m_operationType;
        if (m_destination)
            header.destinationURI = m_destination->objectID().URIRepresentationString();
        header.tagNames = m_tagNames;
        header.comments = m_comments;
        header.rating = m_rating;
        if (m_importInfo && m_importInfo->label())
            header.labelURI = m_importInfo->label()->objectID().URIRepresentationString();
        m_journal = CVImportJournal::begin(manager.libraryFolderPath(),
                                           QDir(manager.supportFolderPath()).filePath(CVImportJournal::CVImportJournalsFolderName),
                                           header);
        begun = m_journal != nullptr;
    });
    if (begun)
        return true;
    // Nothing is copied that an interruption could leave without its item.
    const platform::Error error = platform::Error::make(CVFileImportErrorDomain, CVFileImportUnknownError,
                                                        QStringLiteral("The import journal could not be written."));
    util::logLine(QStringLiteral("Error while importing: %1").arg(error.localizedDescription()));
    cancel();
    tellDelegate([this, error](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEncounterError(this, error); },
                 CVFileCopyJobDidEncounterErrorNotification, {{CVFileCopyJobErrorKey, error.localizedDescription()}});
    return false;
}

bool CVFileImportJob::journalFiles(const QList<PlaceholderSpec>& specs, platform::Error* error)
{
    if (!m_journal || specs.isEmpty())
        return true;
    QList<CVImportJournal::Entry> entries;
    entries.reserve(specs.size());
    for (const PlaceholderSpec& spec : specs) {
        const std::shared_ptr<CVCopyFile>& node = spec.node;
        CVImportJournal::Entry entry;
        entry.source = node->absoluteFilename();
        entry.destination = node->destinationFilename();
        entry.itemType = spec.itemType;
        entry.displayName = spec.displayName;
        entry.topLevel = node->parentFolder() == nullptr;
        entry.replacing = node->isReplacingOriginal();
        // The walk's look at the entry where it made one: a source changed since no longer matches it.
        struct stat info;
        if (const std::optional<CVCopyFile::WalkedState>& walked = node->walkedState()) {
            entry.size = walked->size;
            entry.modified = walked->modified;
        } else if (::lstat(QFile::encodeName(entry.source).constData(), &info) == 0) {
            entry.size = qint64(info.st_size);
            entry.modified = qint64(info.st_mtim.tv_sec) * 1000 + qint64(info.st_mtim.tv_nsec / 1000000);
        }
        entries.append(entry);
    }
    QString reason;
    if (m_journal->recordFiles(entries, &reason))
        return true;
    if (error)
        *error = platform::Error::make(CVFileImportErrorDomain, CVFileImportUnknownError,
                                       QStringLiteral("The import journal could not be written: %1").arg(reason));
    return false;
}

bool CVFileImportJob::saveBeforeRemovingOriginals()
{
    bool saved = false;
    std::shared_ptr<platform::Operation> self = shared_from_this();
    platform::MainThread::performAndWait([this, self, &saved] {
        if (mainContext())
            saved = CVLibraryManager::sharedManager().saveLibrary();
    });
    if (!saved) {
        util::logLine(QStringLiteral("The originals of the moved files were kept: the library could not be saved."));
        return false;
    }
    // The copies and the store on disk before an original goes, also should the machine go down.
    const QString folder = CVLibraryManager::sharedManager().libraryFolderPath();
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::syncfs(descriptor);
        ::close(descriptor);
    }
    return true;
}
