/*
 * Exports items, or the contents of a group, to a path on disk. The setters turn model objects
 * into paths beforehand; main then builds copy nodes from those paths and walks them. Items keep
 * their names, so a clash stops the run until it is answered, and copy() makes the job that
 * carries on; a group's files take free names instead and need no such check. The nodes are shared
 * between the runs, and their copied and error flags tell the later run what to skip. A failure
 * cancels the job and unwinds without finish(), which reports only completion or an outside
 * cancellation.
 */
#include "exchange/CVFileExportJob.h"

#include "exchange/CVCopyFolder.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/data/FileManager.h"
#include "platform/data/Packages.h"
#include "platform/core/MainThread.h"
#include "util/FileManagerExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>


std::shared_ptr<CVFileExportJob> CVFileExportJob::exportJobForItems(const QList<CVItem*>& items, const QString& path)
{
    auto job = std::make_shared<CVFileExportJob>();
    job->setItems(items);
    job->setDestinationPath(path);
    return job;
}

std::shared_ptr<CVFileExportJob> CVFileExportJob::exportJobForGroup(CVGroup* group, const QString& path)
{
    auto job = std::make_shared<CVFileExportJob>();
    job->setGroup(group);
    job->setDestinationPath(path);
    return job;
}

// Null entries stay in m_originalItems but give no path, so the two lists can differ in length:
// three items with one null give two paths.
void CVFileExportJob::setItems(const QList<CVItem*>& items)
{
    m_originalItems = items;
    m_itemPaths.clear();
    for (CVItem* item : items)
        if (item)
            m_itemPaths << item->absoluteFilename();
}

// A folder is remembered by its directory alone and walked when the job runs; the files of another
// group are listed now. m_hasGroup is kept apart from both so that a group without items is still
// exported as a group.
void CVFileExportJob::setGroup(CVGroup* group)
{
    m_originalGroup = group;
    m_hasGroup = group != nullptr;
    m_groupDirectory.clear();
    m_groupItemPaths.clear();
    if (auto* folder = dynamic_cast<CVFolder*>(group))
        m_groupDirectory = folder->absoluteFilename();
    else if (group)
        for (CVItem* item : group->items())
            m_groupItemPaths << item->absoluteFilename();
}

// The node stays in the conflicts list. That non-empty list is what lets the next run past
// checkForConflicts.
void CVFileExportJob::resolveConflict(const std::shared_ptr<CVCopyFile>& node)
{
    node->setIsReplacingOriginal(true);
}

// Drops the node from the conflicts and from wherever it hangs: the top-level list, or else its
// parent folder. Otherwise the next run would still export it.
void CVFileExportJob::removeConflict(const std::shared_ptr<CVCopyFile>& node)
{
    conflicts()->removeAll(node);
    if (m_filesToExport.contains(node))
        m_filesToExport.removeAll(node);
    else if (CVCopyFolder* parent = node->parentFolder()) {
        if (node->isFolder())
            parent->removeFolder(std::static_pointer_cast<CVCopyFolder>(node));
        else
            parent->removeFile(node);
    }
    // A folder takes its contents out of the total too: one with an itemCount of 4 lowers a total
    // of 12 to 7.
    quint64 removed = 1;
    if (node->isFolder())
        removed += quint64(std::static_pointer_cast<CVCopyFolder>(node)->itemCount());
    // The count is unsigned, so it stops at 0 rather than wrapping round.
    setNumberOfFilesToCopy(numberOfFilesToCopy() > removed ? numberOfFilesToCopy() - removed : 0);
}

// The node list is copied but the nodes are shared, so flags set in this run and answers given to
// its conflicts show in the new job.
std::shared_ptr<CVFileCopyJob> CVFileExportJob::copy() const
{
    auto job = std::make_shared<CVFileExportJob>();
    copyFieldsTo(*job);
    job->m_itemPaths = m_itemPaths;
    job->m_hasGroup = m_hasGroup;
    job->m_groupDirectory = m_groupDirectory;
    job->m_groupItemPaths = m_groupItemPaths;
    job->m_originalItems = m_originalItems;
    job->m_originalGroup = m_originalGroup;
    job->m_destinationPath = m_destinationPath;
    job->m_filesToExport = m_filesToExport;
    job->m_numberOfFilesExported.store(m_numberOfFilesExported.load());
    return job;
}

QString CVFileExportJob::operationClassName() const
{
    return QStringLiteral("CVFileExportJob");
}

void CVFileExportJob::main()
{
    tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobWillStart(this); }, CVFileCopyJobWillStartNotification);
    buildEntries();
    if (!m_hasGroup)
        exportItems();
    else
        exportGroup();
}

void CVFileExportJob::buildEntries()
{
    // A job made by copy() arrives with its nodes and total already set. Building again would lose
    // the flags and the user's answers.
    if (!m_filesToExport.isEmpty())
        return;
    if (!m_groupDirectory.isEmpty()) {
        auto folder = CVCopyFolder::folderWithFilename(m_groupDirectory);
        // What the walk left out is told once, when the entries are built; the export goes on.
        for (const CVCopyFolder::LeftOutEntry& entry : folder->leftOutEntries()) {
            const auto node = CVCopyFile::fileWithFilename(entry.path);
            const platform::Error error = platform::Error::make(CVCopyFile::CVCopyFileErrorDomain,
                                                                CVCopyFile::EntryLeftOutError, entry.reason);
            tellDelegate([this, node, error](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEncounterErrorCopyingFile(this, error, node); },
                         CVFileCopyJobDidEncounterErrorNotification,
                         {{CVFileCopyJobFileKey, entry.path}, {CVFileCopyJobErrorKey, entry.reason}});
        }
        folder->clearLeftOutEntries();
        m_filesToExport << folder;
    } else if (m_hasGroup) {
        // The files of a non-folder group get a nameless holder folder. copyFolder treats it as
        // top level and uses the destination path, so the empty name is never needed.
        auto holder = std::make_shared<CVCopyFolder>(QString(), nullptr);
        for (const QString& path : m_groupItemPaths)
            holder->addFile(CVCopyFile::fileWithFilename(path, holder.get()));
        m_filesToExport << holder;
    } else {
        for (const QString& path : m_itemPaths)
            m_filesToExport << CVCopyFile::fileWithFilename(path);
    }
    // Each top-level node counts as one, plus a folder's itemCount: a folder reporting 6 adds 7.
    // copyFolder advances the progress by the same measure when a folder fails.
    quint64 count = 0;
    for (const auto& node : m_filesToExport) {
        if (isCancelled())
            break;
        count += 1;
        if (node->isFolder())
            count += quint64(std::static_pointer_cast<CVCopyFolder>(node)->itemCount());
    }
    setNumberOfFilesToCopy(count);
}

// Returns true when the export may go on. A list that is already filled means this is the run
// after the answers, so the disk is not checked again; if every conflict was removed, the list is
// empty and the check runs afresh.
bool CVFileExportJob::checkForConflicts()
{
    if (!conflicts()->isEmpty())
        return true;
    platform::FileManager& files = platform::FileManager::defaultManager();
    for (const auto& node : m_filesToExport) {
        if (isCancelled())
            break;
        // A copy run after a failed file finds the files its original exported: they are no clash.
        if (node->isCopied() || node->encounteredError())
            continue;
        QString destination = node->destinationFilename();
        if (destination.isEmpty()) {
            QString name = QFileInfo(node->filename()).fileName();
            // The clash must be looked for under the exported extension. completeBaseName drops
            // just the last suffix, so a stem such as Plan.v2 keeps its dot.
            if (QFileInfo(name).suffix() == CVLibrary::CVNoteFileExtension)
                name = QFileInfo(name).completeBaseName() + QLatin1Char('.') + CVItem::CVDraggedNoteFileExtension;
            destination = QDir(m_destinationPath).filePath(name);
        }
        bool isDirectory = false;
        if (!files.fileExists(destination, &isDirectory))
            continue;
        // A package is a directory on disk but is treated as a file here: a file over a package is
        // replaceable, while a folder over one is not.
        const bool plainDirectory = isDirectory && !platform::Packages::isPackage(destination);
        quint64 type = CVFileCopyNoConflict;
        // Tested first, so it outranks the other codes whatever the kinds involved.
        if (!files.isDeletableFile(destination))
            type = CVFileCopyConflictNotDeletable;
        else if (node->isFolder())
            type = plainDirectory ? CVFileCopyConflictExistingDeletable : CVFileCopyConflictFolderOverFile;
        else
            type = plainDirectory ? CVFileCopyConflictFileOverDirectory : CVFileCopyConflictExistingDeletable;
        node->setConflictType(type);
        conflicts()->append(node);
    }
    // A cancelled scan can also end with an empty list and return true; exportItems then breaks
    // out of its loop and finish() reports the cancellation.
    return conflicts()->isEmpty();
}

void CVFileExportJob::exportItems()
{
    if (!checkForConflicts()) {
        // Set before cancel(), so code that sees the job cancelled for this reason can already
        // tell that it awaits answers.
        setIsResolvingConflicts(true);
        cancel();
        // A snapshot, because answering through removeConflict alters the shared list.
        const Conflicts found = *conflicts();
        tellDelegate([this, found](CVFileCopyJobDelegate& d) { d.fileCopyJobDidFindConflicts(this, found); },
                     CVFileCopyJobDidFindConflictsNotification,
                     {{CVFileCopyJobConflictsKey, QVariant::fromValue(found.size())}});
        // finish() is skipped, so no cancel notification goes out and the manager keeps the job
        // listed for replaceJob to find.
        return;
    }
    tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidStart(this); }, CVFileCopyJobDidStartNotification);
    for (const auto& node : m_filesToExport) {
        if (isCancelled())
            break;
        if (node->isCopied() || node->encounteredError())
            continue;
        // reportFailure has already told the delegate and cancelled the job, so there is nothing
        // left for finish() to report.
        if (!copyFile(node, m_destinationPath))
            return;
    }
    finish();
}

void CVFileExportJob::exportGroup()
{
    // Covers a cancellation during buildEntries, before the start is announced.
    if (isCancelled()) {
        finish();
        return;
    }
    tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidStart(this); }, CVFileCopyJobDidStartNotification);
    for (const auto& node : m_filesToExport) {
        if (isCancelled())
            break;
        if (node->isCopied() || node->encounteredError())
            continue;
        const bool copied = node->isFolder() ? copyFolder(std::static_pointer_cast<CVCopyFolder>(node), m_destinationPath, true)
                                             : copyFile(node, m_destinationPath);
        if (!copied)
            return;
    }
    finish();
}

namespace {

// Writes the copy under a hidden name beside destination and gives it the name only once it is whole:
// a failed or interrupted export never leaves a partial file under the name, and a file that took the
// name meanwhile is kept (the copy then fails).
bool copyUnderTemporaryName(const QString& source, const QString& destination, platform::Error* error)
{
    const QString partial = CVCopyFile::partialPathFor(destination);
    if (HSExtensions::workaroundCopyItemAtPath(source, partial, error)
        && CVCopyFile::installCopy(partial, destination, false, error))
        return true;
    // The copy may have failed before creating the partial file, hence the test. removeItem gets
    // no error pointer, so the caller still receives the reason the copy failed.
    platform::FileManager& files = platform::FileManager::defaultManager();
    if (files.fileExists(partial))
        files.removeItem(partial);
    return false;
}

} // namespace

// Returns false only after the failure was reported, which tells the callers to stop at once.
bool CVFileExportJob::copyFile(const std::shared_ptr<CVCopyFile>& node, const QString& target)
{
    tellDelegate([this, node](CVFileCopyJobDelegate& d) { d.fileCopyJobDidStartCopyingFile(this, node->absoluteFilename()); },
                 CVFileCopyJobDidStartCopyingFileNotification, {{CVFileCopyJobFileKey, node->absoluteFilename()}});
    platform::Error error;
    bool copied = false;
    if (m_hasGroup) {
        // A group's files share one folder: a name already there (two items of one name from different
        // type folders, or what the destination held) gets a free one rather than being replaced.
        QString name = QFileInfo(node->absoluteFilename()).fileName();
        if (QFileInfo(name).suffix() == CVLibrary::CVNoteFileExtension)
            name = QFileInfo(name).completeBaseName() + QLatin1Char('.') + CVItem::CVDraggedNoteFileExtension;
        // Made unique after the extension change, so the name tested is the one that will be
        // written.
        name = HSExtensions::makeFilenameUniqueInDirectory(name, target);
        const QString destination = QDir(target).filePath(name);
        node->setDestinationFilename(destination);
        // An empty name, or one that would land outside the target folder, is refused with EINVAL
        // before anything is written.
        if (name.isEmpty() || !HSExtensions::isPathInsideFolder(destination, target))
            error = platform::FileManager::errorForPosix(EINVAL, destination, true);
        else
            copied = copyUnderTemporaryName(node->sourcePath(), destination, &error);
    } else {
        copied = node->copyToPath(target, &error);
    }
    // Counts the file as dealt with even when it failed; m_numberOfFilesExported, raised in
    // announceCopied, counts successes alone.
    setNumberOfFilesCopied(numberOfFilesCopied() + 1);
    if (!copied) {
        reportFailure(node, error);
        return false;
    }
    node->setIsCopied(true);
    announceCopied(node->destinationFilename());
    return true;
}

// Makes the folder, then its files, then its subfolders, since children need their directory
// first. False means a reported failure; a cancellation returns true, so that the caller's loop
// ends normally and finish() announces it.
bool CVFileExportJob::copyFolder(const std::shared_ptr<CVCopyFolder>& node, const QString& target, bool topLevel)
{
    platform::Error error;
    bool made = false;
    // Made in an earlier run: its recorded destination is used again for the children still to be
    // copied.
    if (node->isCopied()) {
        made = true;
    } else if (topLevel) {
        // The group's contents go into the folder the caller named, made here when it is missing.
        node->setDestinationFilename(target);
        // isDir follows links, so a link to a directory is accepted. A dangling link does not
        // count as existing, which is why isSymLink is asked separately.
        const QFileInfo info(target);
        if (info.isDir())
            made = true;
        else if (info.exists() || info.isSymLink())
            error = platform::FileManager::errorForPosix(EEXIST, target, true);
        else if (QDir().mkpath(target))
            made = true;
        else
            error = platform::FileManager::errorForPosix(errno ? errno : EACCES, target, true);
    } else {
        // Sanitized first and made unique second, so the free name found is the final one. An
        // empty result skips the copy and is reported as EINVAL.
        const QString name = HSExtensions::makeFilenameUniqueInDirectory(
            HSExtensions::stringSanitizedForFileName(QFileInfo(node->filename()).fileName()), target);
        node->setDestinationFilename(name.isEmpty() ? QString() : QDir(target).filePath(name));
        made = !name.isEmpty() && node->copyToPath(target, &error);
        if (name.isEmpty())
            error = platform::FileManager::errorForPosix(EINVAL, target, true);
    }
    if (!made) {
        // Nothing beneath the folder will be tried, so the whole subtree is counted at once: an
        // itemCount of 6 adds 7.
        setNumberOfFilesCopied(numberOfFilesCopied() + quint64(node->itemCount()) + 1);
        node->setEncounteredError(true);
        reportFailure(node, error);
        return false;
    }
    // A folder taken over from an earlier run was counted and announced then.
    if (!node->isCopied()) {
        setNumberOfFilesCopied(numberOfFilesCopied() + 1);
        node->setIsCopied(true);
        announceCopied(node->destinationFilename());
    }
    const QString directory = node->destinationFilename();
    for (const auto& file : node->files()) {
        if (isCancelled())
            return true;
        if (file->isCopied() || file->encounteredError())
            continue;
        if (!copyFile(file, directory))
            return false;
    }
    for (const auto& folder : node->folders()) {
        if (isCancelled())
            return true;
        // A copied folder is not skipped, unlike a copied file, because some of its children may
        // still be missing.
        if (folder->encounteredError())
            continue;
        if (!copyFolder(folder, directory, false))
            return false;
    }
    return true;
}

// The error flag keeps a later run from trying the node again. The delegate hears of the error
// before cancel() takes effect.
void CVFileExportJob::reportFailure(const std::shared_ptr<CVCopyFile>& node, const platform::Error& error)
{
    node->setEncounteredError(true);
    tellDelegate([this, node, error](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEncounterErrorCopyingFile(this, error, node); },
                 CVFileCopyJobDidEncounterErrorNotification,
                 {{CVFileCopyJobFileKey, node->absoluteFilename()}, {CVFileCopyJobErrorKey, error.localizedDescription()}});
    cancel();
}

// Called for folders as well as files, so both raise the exported count. The finished entry is
// told before the progress update.
void CVFileExportJob::announceCopied(const QString& destination)
{
    m_numberOfFilesExported.fetch_add(1);
    tellDelegate([this, destination](CVFileCopyJobDelegate& d) { d.fileCopyJobDidFinishCopyingFile(this, destination); },
                 CVFileCopyJobDidFinishCopyingFileNotification, {{CVFileCopyJobFileKey, destination}});
    tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidUpdateProgress(this); },
                 CVFileCopyJobDidUpdateProgressNotification);
}

// Each call posts one closing notification, cancel or end, and either makes CVFileCopyManager drop
// the job.
void CVFileExportJob::finish()
{
    if (isCancelled()) {
        tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidCancel(this); }, CVFileCopyJobDidCancelNotification);
        return;
    }
    std::shared_ptr<platform::Operation> self = shared_from_this();
    // Waits for the save on the main thread, so it has run before the end is announced. The
    // library may have been closed by then, hence the test.
    platform::MainThread::performAndWait([self] {
        if (CVLibraryManager::sharedManager().library())
            CVLibraryManager::sharedManager().saveLibrary();
    });
    tellDelegate([this](CVFileCopyJobDelegate& d) { d.fileCopyJobDidEnd(this); }, CVFileCopyJobDidEndNotification);
}
