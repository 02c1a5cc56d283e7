/*
 * Compares directories on disk with what the library knows of them, in two operations. The
 * snapshot operation builds the list of directories to watch, from the library's own folders and
 * those holding the targets of linked items, and records the state of each visible file. The scan
 * operation takes one directory and sorts its entries into changed items, renamed items, files and
 * folders to import, and files still being written. Both work from a copied set of library paths,
 * and each passes itself to its completion, which is not called after a cancel. File states carry
 * a date and an identity: the date shows a change, the identity a rename.
 */
#include "exchange/CVFileChangeOperations.h"

#include "content/EncryptedItemPlugIn/CVItemEncryption.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/Predicate.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

using HSExtensions::fileSystemRepresentationString;
using HSExtensions::pathExtension;
using HSExtensions::pathHasPrefix;

namespace {

// Cleaning drops doubled slashes, so "/lib/" and "a.pdf" give "/lib/a.pdf", which can be compared
// as a string.
QString pathInDirectory(const QString& directory, const QString& name) { return QDir::cleanPath(directory + QLatin1Char('/') + name); }

// Names as listed in a directory: every entry but "." and "..", hidden ones too (the callers decide).
QStringList entriesOfDirectory(const QString& directory)
{
    // The System filter also brings in broken symbolic links, which would otherwise be missing
    // from the list.
    return QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The files of directory that some process holds open for writing (a copy or download in progress).
QSet<QString> filesOpenForWritingIn(const QString& directory)
{
    QSet<QString> open;
    // The directory must come without a trailing slash, or the prefix would match nothing.
    const QString prefix = directory + QLatin1Char('/');
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        // Only the entries of /proc named by a number are processes. One whose descriptors cannot
        // be read adds nothing to the result.
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        const QString fdFolder = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        for (const QString& fd : QDir(fdFolder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fdFolder + QLatin1Char('/') + fd);
            // Keeps direct children only: for "/lib/PDF", "/lib/PDF/a.pdf" passes, while
            // "/lib/PDF/sub/a.pdf" has a further slash and is left out.
            if (!target.startsWith(prefix) || target.indexOf(QLatin1Char('/'), prefix.size()) >= 0)
                continue;
            QFile info(QStringLiteral("/proc/") + pid + QStringLiteral("/fdinfo/") + fd);
            if (!info.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : info.readAll().split('\n')) {
                if (!line.startsWith("flags:"))
                    continue;
                bool ok = false;
                // The kernel writes the flags in octal. For "flags: 0100001" the access mode bits
                // are 1, which is O_WRONLY, so the file counts as open for writing; O_RDWR counts
                // too.
                const int flags = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok && (flags & O_ACCMODE) != O_RDONLY)
                    open.insert(target.mid(prefix.size()));
            }
        }
    }
    return open;
}

} // namespace

CVFileChangeLibraryPaths CVFileChangeLibraryPaths::current()
{
    CVFileChangeLibraryPaths paths;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // Without a library all the paths stay empty. The scan then treats its directory as outside
    // the library, and no file is accepted for import.
    if (!manager.library())
        return paths;
    paths.libraryFolder = fileSystemRepresentationString(manager.libraryFolderPath());
    for (const QString& folder : manager.libraryFolderPathsForAllItemTypes())
        paths.typeFolders << fileSystemRepresentationString(folder);
    paths.rootFolder = fileSystemRepresentationString(manager.rootFolderPath());
    paths.importsFolder = fileSystemRepresentationString(manager.libraryImportsFolderPath());
    paths.trashFolder = fileSystemRepresentationString(manager.trashFolderPath());
    return paths;
}

bool CVFileChangeStateOfFile(const QString& path, CVFileChangeDirectory::FileState* state)
{
    const std::optional<platform::FileAttributes> attributes = platform::FileManager::defaultManager().attributesOfItem(path);
    if (!attributes)
        return false;
    state->dateModified = attributes->modificationDate.value_or(QDateTime());
    // Device and inode, as in "2049:131". The pair survives a rename within one file system, which
    // is what lets the scan recognise a renamed file. On failure the state is left untouched.
    state->identity = QString::number(attributes->device) + QLatin1Char(':') + QString::number(attributes->inode);
    return true;
}

// -- Snapshot

CVFileChangeSnapshotOperation::CVFileChangeSnapshotOperation(const CVFileChangeLibraryPaths& paths, Completion completion)
    : m_paths(paths)
    , m_completion(std::move(completion))
{
}

CVFileChangeDirectory::FilesDictionary CVFileChangeSnapshotOperation::initialSnapshotOfDirectory(const QString& directory)
{
    CVFileChangeDirectory::FilesDictionary files;
    for (const QString& name : entriesOfDirectory(directory)) {
        const QString path = pathInDirectory(directory, name);
        if (HSExtensions::isHiddenFileAtPath(path) || HSExtensions::isDirectoryAtPath(path))
            continue;
        CVFileChangeDirectory::FileState state;
        // A file that vanished between the listing and this call is simply left out.
        if (CVFileChangeStateOfFile(path, &state))
            files.insert(name, state);
    }
    return files;
}

void CVFileChangeSnapshotOperation::main()
{
    // Without a library the operation ends without calling its completion.
    CVLibrary* library = threadedLibrary();
    if (!library || isCancelled())
        return;
    // The watch list, in the watcher's order.
    m_pathsToWatch = m_paths.typeFolders;
    m_pathsToWatch << m_paths.rootFolder;
    if (CVRootFolder* root = library->rootFolder()) {
        for (CVFolder* folder : root->allSubfolders()) {
            const QString directory = folder->absoluteFilename();
            if (!directory.isEmpty())
                m_pathsToWatch << fileSystemRepresentationString(directory);
        }
    }
    m_pathsToWatch << m_paths.importsFolder;
    platform::ManagedObjectContext* context = managedObjectContext();
    platform::FetchRequest request(QStringLiteral("Item"));
    request.setRelationshipKeyPathsForPrefetching({QStringLiteral("folder")});
    for (platform::ManagedObject* object : context->executeFetchRequest(request)) {
        auto* item = dynamic_cast<CVItem*>(object);
        if (!item || !item->isAlias())
            continue;
        const QString target = item->aliasAbsoluteFilename();
        // It is the directory of the target that gets watched, not that of the link; several
        // targets in one directory count once.
        if (!target.isEmpty())
            m_aliasFileDirectories.insert(fileSystemRepresentationString(QFileInfo(target).path()));
    }
    QStringList aliases(m_aliasFileDirectories.cbegin(), m_aliasFileDirectories.cend());
    // Sorted so that the linked directories are listed in the same order on each run.
    aliases.sort();
    for (const QString& directory : aliases)
        if (!m_pathsToWatch.contains(directory))
            m_pathsToWatch << directory;
    // Keeps the first place of a directory that came in by more than one way, so it is read only
    // once.
    m_pathsToWatch.removeDuplicates();

    for (const QString& directory : std::as_const(m_pathsToWatch)) {
        if (isCancelled())
            return;
        m_pathInformation.insert(directory, initialSnapshotOfDirectory(directory));
    }
    if (isCancelled())
        return;
    // The operation lives on in the call until the main thread has taken its result.
    std::shared_ptr<Operation> self = shared_from_this();
    platform::MainThread::perform([self, this] {
        // Checked again because a cancel may arrive while the call waits for the main thread.
        if (!isCancelled() && m_completion)
            m_completion(this);
    }, false);
}

// -- Directory scan

CVFileChangeDirectoryScanOperation::CVFileChangeDirectoryScanOperation(
    const QString& directory, const CVFileChangeLibraryPaths& paths,
    std::shared_ptr<platform::PersistentStoreCoordinator> changeStore, Completion completion)
    : m_directory(directory)
    , m_paths(paths)
    , m_changeStore(std::move(changeStore))
    , m_completion(std::move(completion))
{
}

QString CVFileChangeDirectoryScanOperation::untitledFolderName()
{
    // Looked up once and kept, so the name does not change while the program runs.
    static const QString name = platform::localizedString("untitled folder");
    return name;
}

bool CVFileChangeDirectoryScanOperation::shouldAutoImportFileAtPath(const QString& path) const
{
    // An empty trash path means that no library was open when the paths were taken.
    if (m_paths.trashFolder.isEmpty())
        return false;
    if (pathHasPrefix(path, m_paths.trashFolder))
        return false;
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString extension = pathExtension(name);
    // The file's attributes are read only for names of this shape. A file without a type code gets
    // 0 here and goes on to the other checks.
    if (name.size() == 8 && extension.isEmpty()) {
        const std::optional<platform::FileAttributes> attributes = platform::FileManager::defaultManager().attributesOfItem(path);
        const quint32 type = attributes ? attributes->hfsTypeCode.value_or(0) : 0;
        if (type == platform::FileAttributes::codeFromString(QStringLiteral("XLSX"))
            || type == platform::FileAttributes::codeFromString(QStringLiteral("XLS8")))
            return false;
    }
    if (name.startsWith(QLatin1Char('~')) && (extension == QLatin1String("idlk") || extension == QLatin1String("nib")))
        return false;
    // For "Report (Autosaved).xlsx" the extension is "xlsx" and the name ends in
    // "(Autosaved).xlsx", so the file is refused.
    if (!extension.isEmpty() && name.endsWith(QStringLiteral("(Autosaved).") + extension))
        return false;
    // A link is accepted only while the file it leads to exists.
    if (HSExtensions::isAliasAtPath(path) && !QFileInfo::exists(HSExtensions::originalPathForAliasAtPath(path)))
        return false;
    if (extension == QLatin1String("tmp"))
        return false;
    if (HSExtensions::isHiddenFileAtPath(path))
        return false;
    if (CVItemEncryption::isEncryptedFilename(name))
        return false;
    return true;
}

void CVFileChangeDirectoryScanOperation::main()
{
    // The path is cleaned first because it serves as the key of the result and is compared as a
    // string with the items' directories.
    scanForUpdatesAtPath(QDir::cleanPath(m_directory));
    if (isCancelled())
        return;
    handOverObjectIDs({}, [this](const ObjectIDSets&) {
        if (m_completion)
            m_completion(this);
    });
}

void CVFileChangeDirectoryScanOperation::scanForUpdatesAtPath(const QString& directory)
{
    CVFileChangeDirectory::FilesDictionary recorded;
    CVFileChangeDirectory::FilesDictionary changes;
    // What the store holds of the directory, as last saved.
    if (m_changeStore) {
        // A context of its own for reading the records; nothing is saved from it here, and it goes
        // away with this block.
        platform::ManagedObjectContext reading(m_changeStore);
        reading.setUndoManager(nullptr);
        CVFileChangeDirectory* record = CVFileChangeDirectory::directoryWithPath(directory, &reading);
        for (CVFileChangeFile* file : record->files())
            if (!recorded.contains(file->filename()))
                recorded.insert(file->filename(), {file->dateModified(), file->fileIdentity()});
    }
    CVLibrary* library = threadedLibrary();
    if (!library) {
        // The directory still gets an entry, though an empty one, when there is no library.
        m_pathInformation.insert(directory, changes);
        return;
    }
    const bool inside = !m_paths.libraryFolder.isEmpty() && pathHasPrefix(directory, m_paths.libraryFolder);
    CVRootFolder* root = library->rootFolder();
    // The folder stays null for the root folder and for directories outside it, such as the type
    // folders. Their items are then fetched as those without a folder.
    CVFolder* folder = inside && root && pathHasPrefix(directory, m_paths.rootFolder) ? root->folderWithPath(directory) : nullptr;
    if (folder == root)
        folder = nullptr;

    // The items whose files lie in the directory, by file name: inside the library those of its folder
    // (or of its type folder), outside it the linked items whose targets lie there.
    QHash<QString, CVItem*> itemsByName;
    platform::ManagedObjectContext* context = managedObjectContext();
    platform::FetchRequest request(QStringLiteral("Item"));
    request.setRelationshipKeyPathsForPrefetching({QStringLiteral("folder")});
    if (inside)
        request.setPredicate(folder ? platform::Predicate::predicateWithFormat(QStringLiteral("folder == %@"), {platform::fromObject(folder)})
                                    : platform::Predicate::predicateWithFormat(QStringLiteral("folder == nil")));
    for (platform::ManagedObject* object : context->executeFetchRequest(request)) {
        auto* item = dynamic_cast<CVItem*>(object);
        if (!item)
            continue;
        if (inside) {
            // Needed because the fetch for "no folder" returns items from several directories;
            // only those whose own directory is this one are kept.
            if (fileSystemRepresentationString(item->libraryDirectory()) == directory)
                itemsByName.insert(item->filename(), item);
        } else if (item->isAlias()) {
            const QString target = item->aliasAbsoluteFilename();
            if (!target.isEmpty() && fileSystemRepresentationString(QFileInfo(target).path()) == directory)
                itemsByName.insert(QFileInfo(target).fileName(), item);
        }
    }

    // Recorded files whose items lost their file: a new file with the same identity is that file renamed.
    QHash<QString, QString> missingByIdentity;
    // A name qualifies when it has a record with an identity and an item, but no file any more. If
    // "a.pdf" was recorded as "2049:131" and is gone, a new "b.pdf" with that identity is taken
    // below as its new name.
    if (inside)
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
            if (!it->identity.isEmpty() && itemsByName.contains(it.key()) && !QFileInfo::exists(pathInDirectory(directory, it.key())))
                missingByIdentity.insert(it->identity, it.key());

    // Filled at the first file that needs it, so the walk through all processes happens at most
    // once per scan, and often not at all.
    std::optional<QSet<QString>> openForWriting;
    for (const QString& name : entriesOfDirectory(directory)) {
        if (isCancelled())
            break;
        if (name.contains(QLatin1Char('/')))
            continue;
        QString path = pathInDirectory(directory, name);
        if (HSExtensions::isAliasAtPath(path)) {
            const QString original = HSExtensions::originalPathForAliasAtPath(path);
            // From here the state read is that of the file the link leads to, while name stays the
            // entry's own. A link that cannot be resolved keeps its own path.
            if (!original.isEmpty())
                path = original;
        }
        const bool hidden = HSExtensions::isHiddenFileAtPath(pathInDirectory(directory, name));
        if (hidden)
            continue;
        if (inside && HSExtensions::isDirectoryAtPath(path)) {
            // The name is tested as a prefix, so "untitled folder 2" is passed over as well. Such
            // a folder can be taken by a later scan, once it has another name.
            if (pathHasPrefix(path, m_paths.trashFolder)
                || name.startsWith(untitledFolderName(), Qt::CaseInsensitive))
                continue;
            CVFolder* existing = root ? root->folderWithPath(path) : nullptr;
            // A folder is imported when the library does not know it, or knows it but does not
            // count it as existing.
            if (!existing || existing == root || !existing->folderExists())
                m_foldersToImport.insert(name);
            continue;
        }
        CVFileChangeDirectory::FileState state;
        if (!CVFileChangeStateOfFile(path, &state))
            continue;
        const auto record = recorded.constFind(name);
        if (CVItem* item = itemsByName.value(name)) {
            // A file being imported is recorded when its item is complete.
            if (item->isPlaceholder())
                continue;
            // The program's own writes keep the item's attributes current: nothing to refresh then.
            const QDateTime known = item->primitiveValueForKey(QStringLiteral("fileAttributes")).toMap().value(QStringLiteral("NSFileModificationDate")).toDateTime();
            // No record yet, but the item already knows this date: the state is recorded and the
            // item is not refreshed.
            if (record == recorded.cend() && known.isValid() && known == state.dateModified) {
                changes.insert(name, state);
            } else if (record == recorded.cend() || record->dateModified != state.dateModified) {
                // The date is new or differs from the record, for instance 10:05 on disk against
                // 10:00 recorded, so the item is refreshed too.
                m_itemObjectIDs.insert(item->objectID());
                changes.insert(name, state);
            } else if (record->identity != state.identity) {
                // Same date but another identity, as when the file was replaced by a copy that
                // kept its date: only the record is renewed.
                changes.insert(name, state);
            }
            continue;
        }
        // Outside the library only the files of linked items matter; others there are neither
        // recorded nor imported.
        if (!inside)
            continue;
        // Has to come before the import step, which would otherwise make a second item of the
        // renamed file.
        if (const auto renamed = missingByIdentity.constFind(state.identity); renamed != missingByIdentity.cend()) {
            CVItem* item = itemsByName.value(*renamed);
            m_renamedItems.insert(item->objectID(), name);
            changes.insert(name, state);
            // Each missing file is matched once, so a second name with the same identity, such as
            // a hard link, is not given to the same item.
            missingByIdentity.erase(renamed);
            continue;
        }
        // A file still being written is taken once it is complete.
        bool busy = HSExtensions::itemIsBusyAtPath(path);
        if (!busy) {
            if (!openForWriting)
                openForWriting = filesOpenForWritingIn(directory);
            busy = openForWriting->contains(name);
        }
        if (busy) {
            // A busy file is not recorded as a change either, so it still counts as new in a later
            // scan.
            m_busyFiles.insert(name);
            continue;
        }
        changes.insert(name, state);
        // Tests the entry's own path, not the resolved one, so the check for links without a
        // target can see the link. A refused file stays recorded.
        if (shouldAutoImportFileAtPath(pathInDirectory(directory, name)))
            m_filesToImport.insert(name);
    }
    // After a cancel this holds only the entries reached, but main then returns before handing
    // anything over.
    m_pathInformation.insert(directory, changes);
}
