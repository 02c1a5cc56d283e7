/*
 * Keeps a line-based log of an import on disk so that one cut short can be finished or undone
 * later. While importing, begin() writes the header, the record methods append files and folders,
 * and finish() deletes the log. After an interruption, recoverInterruptedImports() reads the logs
 * left behind and replays them against the store and the file system. The caller must save the
 * context before it passes the result to finishRecovery(), because that step removes the originals
 * of moved files and then the logs themselves.
 */
#include "model/CVImportJournal.h"

#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRatingGroup.h"
#include "model/CVTag.h"
#include "platform/core/Format.h"
#include "platform/data/FileManager.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// read() turns away a journal whose first two fields differ from these. A change to the order or
// meaning of the fields needs a new Version, or older journals would be read into the wrong
// members.
constexpr char Magic[] = "CVIJ";
constexpr int Version = 1;

// Percent encoding turns spaces and line feeds into %20 and %0A, so a field can hold neither the
// separator of fields nor that of lines. An empty text gives an empty field, which split(' ')
// still counts, and so the number of fields stays fixed.
QByteArray encoded(const QString& text)
{
    return text.toUtf8().toPercentEncoding();
}

QString decoded(const QByteArray& field)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

// Paths travel as the bytes the file system knows them by.
QByteArray encodedPath(const QString& path)
{
    return QFile::encodeName(path).toPercentEncoding();
}

QString decodedPath(const QByteArray& field)
{
    return QFile::decodeName(QByteArray::fromPercentEncoding(field));
}

// The defaults describe a path that cannot be examined; size and modified mean something only when
// exists is true.
struct FileState {
    bool exists = false;
    bool isRegular = false;
    bool isDirectory = false;
    qint64 size = -1;
    qint64 modified = -1;
};

// lstat looks at a symbolic link itself and not at its target: a dangling link exists, but is
// neither regular nor a directory.
FileState fileState(const QString& path)
{
    FileState state;
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return state;
    state.exists = true;
    state.isRegular = S_ISREG(info.st_mode);
    state.isDirectory = S_ISDIR(info.st_mode);
    state.size = qint64(info.st_size);
    // Milliseconds since the epoch, the unit finishRecovery() compares with the journalled time: 5
    // s and 250000000 ns give 5250.
    state.modified = qint64(info.st_mtim.tv_sec) * 1000 + qint64(info.st_mtim.tv_nsec / 1000000);
    return state;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// write() may take fewer bytes than asked for, so the loop goes on from where it stopped, and a
// call interrupted by a signal is repeated. On false, errno still holds the cause for the caller,
// and part of the bytes may have been written.
bool writeWhole(int descriptor, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += written;
    }
    return true;
}

// The hidden partial copies of a file that were cut short (".<uuid>.<name>.partial" beside it).
void removePartialCopies(const QString& destination)
{
    const QFileInfo info(destination);
    // The name is cut to 180 characters, so a long file name is matched by its beginning only.
    const QString suffix = QLatin1Char('.') + info.fileName().left(180) + QStringLiteral(".partial");
    const QDir directory(info.path());
    for (const QString& name : directory.entryList({QStringLiteral(".*.partial")}, QDir::Files | QDir::Hidden | QDir::System)) {
        // The UUID part is 32 hexadecimal digits.
        if (name.size() == 33 + suffix.size() && name.endsWith(suffix))
            platform::FileManager::defaultManager().removeItem(directory.filePath(name));
    }
}

// Moves a file back to where it came from, across file systems when it must.
bool moveBack(const QString& copy, const QString& original)
{
    platform::FileManager& files = platform::FileManager::defaultManager();
    // The folder the file came from may be gone by now, and the move needs it.
    QDir().mkpath(QFileInfo(original).path());
    if (files.moveItem(copy, original))
        return true;
    // Something at the original's place is left alone, as the copy below is meant for a move that
    // failed across file systems and not for overwriting.
    if (fileState(original).exists)
        return false;
    platform::Error error;
    if (!HSExtensions::workaroundCopyItemAtPath(copy, original, &error)) {
        // Takes away what a failed copy left, so the original's place does not hold half a file;
        // the library's copy is still there.
        files.removeItem(original);
        return false;
    }
    // If the copy cannot be removed the result is false although the original is back;
    // replayMove() then makes an item of the copy.
    return files.removeItem(copy);
}

// Null for an empty URI, a URI the coordinator gives no ID for, or an object that is not a
// CVGroup. Callers treat null as "no destination" or "no label".
CVGroup* groupForURI(CVLibraryManager& manager, platform::ManagedObjectContext* context, const QString& uri)
{
    const std::shared_ptr<platform::PersistentStoreCoordinator> coordinator = manager.openPersistentStoreCoordinator();
    if (uri.isEmpty() || !coordinator)
        return nullptr;
    const platform::ManagedObjectID id = coordinator->managedObjectIDForURIRepresentation(QUrl(uri));
    return id.isNull() ? nullptr : dynamic_cast<CVGroup*>(context->existingObjectWithID(id));
}

// Replays one journal's files against the store.
class Replay {
public:
    // Indexes the store's items and folders by cleaned absolute path, the form in which run()
    // builds its destinations. One Replay serves all journals of a recovery: makeItem() and
    // deleteItem() keep the item index current, so a later journal sees what an earlier one did.
    Replay(CVLibraryManager& manager, platform::ManagedObjectContext* context, CVLibrary* library)
        : m_manager(manager)
        , m_context(context)
        , m_library(library)
    {
        platform::FetchRequest items(QStringLiteral("Item"));
        items.setReturnsObjectsAsFaults(false);
        for (platform::ManagedObject* object : context->executeFetchRequest(items))
            if (auto* item = dynamic_cast<CVItem*>(object))
                m_items.insert(QDir::cleanPath(item->libraryAbsoluteFilename()), item);
        platform::FetchRequest folders(QStringLiteral("Folder"));
        folders.setReturnsObjectsAsFaults(false);
        for (platform::ManagedObject* object : context->executeFetchRequest(folders))
            if (auto* folder = dynamic_cast<CVFolder*>(object)) {
                const QString path = folder->absoluteFilename();
                // A folder without a path is left out, since cleaning an empty path would give a
                // key that stands for no directory.
                if (!path.isEmpty())
                    m_folders.insert(QDir::cleanPath(path), folder);
            }
    }

    void run(const CVImportJournal::Header& header, const QList<CVImportJournal::Entry>& entries,
             CVImportJournal::Recovery& recovery)
    {
        // Header, group and label are replaced on each run, while the counters at the end go on
        // adding up over the journals.
        m_header = header;
        m_group = groupForURI(m_manager, m_context, header.destinationURI);
        m_label = dynamic_cast<CVLabel*>(groupForURI(m_manager, m_context, header.labelURI));
        // A file journalled twice (a run after conflicts) counts once, as last written.
        QHash<QString, qsizetype> last;
        // For destinations A, B, A the hash ends as A=2 and B=1, so entry 0 is passed over and
        // entries 1 and 2 are replayed.
        for (qsizetype i = 0; i < entries.size(); ++i)
            last.insert(entries.at(i).destination, i);
        const QString libraryFolder = m_manager.libraryFolderPath();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const CVImportJournal::Entry& entry = entries.at(i);
            if (last.value(entry.destination) != i)
                continue;
            const QString destination = QDir::cleanPath(QDir(libraryFolder).filePath(entry.destination));
            // Operation type 2 is a move, whose files may have to go back; any other value is
            // replayed as a copy, whose originals are never touched.
            if (header.operationType == 2)
                replayMove(entry, destination, recovery);
            else
                replayCopy(entry, destination);
        }
    }

    int made = 0;
    int completed = 0;
    int dropped = 0;
    int returned = 0;
    int committedMoves = 0;

private:
    // The outcome depends on the item and the file. A finished item is left as it is. A
    // placeholder is completed if its file is there and deleted if not. A file without an item
    // gets a new one, and with neither there is nothing to do.
    void replayCopy(const CVImportJournal::Entry& entry, const QString& destination)
    {
        removePartialCopies(destination);
        CVItem* item = m_items.value(destination);
        if (item && !item->isPlaceholder())
            return;
        if (!fileState(destination).exists) {
            if (item) {
                deleteItem(item, destination);
                ++dropped;
            }
            return;
        }
        if (item) {
            complete(item);
            ++completed;
        } else if (makeItem(entry, destination)) {
            ++made;
        }
    }

    // A moved file ends either as a saved item whose original is still to be removed, or back at
    // its source. Unlike a copy, a placeholder is not completed here but deleted, and the file
    // behind it is returned.
    void replayMove(const CVImportJournal::Entry& entry, const QString& destination, CVImportJournal::Recovery& recovery)
    {
        removePartialCopies(destination);
        CVItem* item = m_items.value(destination);
        const bool copyExists = fileState(destination).exists;
        if (item && !item->isPlaceholder()) {
            // Saved as an item: the move goes on, once the load has saved, with the original's removal. A
            // replacement may have been cut short before its copy took the old file's place: its original stays.
            if (copyExists && !entry.replacing) {
                // Only noted here. The original is deleted in finishRecovery(), after the caller's
                // save, with the journalled size and time to tell whether it is still the file
                // that was copied.
                recovery.originals.append({entry.source, destination, entry.size, entry.modified});
                ++committedMoves;
            }
            return;
        }
        if (item)
            deleteItem(item, destination);
        if (!copyExists)
            return;
        // Not saved: the file goes back to where it was.
        if (fileState(entry.source).exists) {
            if (platform::FileManager::defaultManager().removeItem(destination)) {
                ++returned;
                return;
            }
        } else if (moveBack(destination, entry.source)) {
            ++returned;
            return;
        }
        // Neither could be done: the copy stays in the library as an item, so nothing is out of sight.
        if (makeItem(entry, destination))
            ++made;
    }

    // Takes the item out of its folder and groups before deleting it. The call on each group
    // matters for an import group, whose override deletes the group when this was its last item.
    // Dropping the index entry keeps later lookups from returning the deleted item.
    void deleteItem(CVItem* item, const QString& destination)
    {
        item->setFolder(nullptr);
        for (CVItemGroup* group : item->groups())
            group->removeItemsObject(item);
        m_context->deleteObject(item);
        m_items.remove(destination);
    }

    // The request's tags, comments, label and rating, then the item is complete.
    void complete(CVItem* item)
    {
        // Empty comments, no tags, no label and a rating of 0 mean the request did not ask for
        // them, so what the item already has stays.
        if (!m_header.comments.isEmpty())
            item->setComments(m_header.comments);
        QList<CVTag*> tags;
        for (const QString& name : m_header.tagNames) {
            // An existing tag is used before a new one is made, and the contains() test drops a
            // name that leads to the same tag twice.
            CVTag* tag = CVTag::existingTagWithName(name, m_context);
            if (!tag)
                tag = CVTag::tagWithName(name, m_context);
            if (tag && !tags.contains(tag))
                tags.append(tag);
        }
        if (!tags.isEmpty())
            item->addTags(tags);
        if (m_label)
            item->setLabel(m_label);
        if (m_header.rating > 0.0)
            item->setRating(m_header.rating);
        // Last, because a cleared flag is how the replay methods recognise an item that needs no
        // more work.
        item->setIsPlaceholder(false);
    }

    // Makes a complete item for a file already in the library and links it to its folder, the
    // library group and, for a top-level entry, the journal's destination group. False means no
    // item was made; the file then stays at its place. The destination is taken by value because
    // the file may be moved on the way.
    bool makeItem(const CVImportJournal::Entry& entry, QString destination)
    {
        QString directory = QFileInfo(destination).path();
        CVFolder* folder = m_folders.value(directory);
        int itemType = entry.itemType;
        // Three places need no move: a directory the store has a folder for, the type folder of
        // the entry's own type, and the type folder of another type. A file of type 2 lying in the
        // folder for type 4, for example, gets found = 4 and becomes an item of type 4.
        if (!folder && directory != QDir::cleanPath(m_manager.libraryFolderPathForType(itemType))) {
            // A type folder of another type holds it: the item takes that type.
            int found = 0;
            for (int type = 1; type <= 7 && !found; ++type)
                if (directory == QDir::cleanPath(m_manager.libraryFolderPathForType(type)))
                    found = type;
            if (found) {
                itemType = found;
            } else {
                // A folder directory the store has no folder for: the file joins its type folder.
                const QString typeFolder = m_manager.libraryFolderPathForType(itemType);
                if (typeFolder.isEmpty())
                    return false;
                // The name is made unique in the type folder first, so a file of the same name
                // there is not replaced.
                const QString moved =
                    QDir(typeFolder).filePath(HSExtensions::makeFilenameUniqueInDirectory(QFileInfo(destination).fileName(), typeFolder));
                if (!platform::FileManager::defaultManager().moveItem(destination, moved))
                    return false;
                destination = moved;
                directory = QDir::cleanPath(typeFolder);
            }
        }
        CVItem* item = CVItem::placeholderItemWithItemType(itemType, QFileInfo(destination).fileName(),
                                                           entry.displayName, m_context);
        if (!item)
            return false;
        if (folder) {
            item->setFolder(folder);
            folder->addItems({item});
        }
        if (CVLibraryGroup* libraryGroup = m_library->libraryGroup())
            libraryGroup->addItems({item});
        // Only top-level entries join the destination; files further down in an imported folder
        // are reached through their CVFolder.
        if (entry.topLevel && m_group) {
            // What joining means depends on the group: an item group takes the item in, while a
            // tag, label or rating group passes its own value on to the item. Other group types
            // are ignored.
            switch (m_group->groupType()) {
            case CVItemGroupType:
                if (auto* group = dynamic_cast<CVItemGroup*>(m_group))
                    group->addItems({item});
                break;
            case CVTagGroupType:
                if (auto* tag = dynamic_cast<CVTag*>(m_group))
                    item->addTags({tag});
                break;
            case CVLabelGroupType:
                if (auto* label = dynamic_cast<CVLabel*>(m_group))
                    item->setLabel(label);
                break;
            case CVRatingGroupType:
                if (auto* rating = dynamic_cast<CVRatingGroup*>(m_group))
                    item->setRating(rating->rating());
                break;
            default:
                break;
            }
        }
        // Runs after the group step, so a label or rating named in the request wins over the one
        // the destination group gave.
        complete(item);
        // Filed under the final path, which differs from the journalled one if the file was moved
        // above.
        m_items.insert(destination, item);
        return true;
    }

    CVLibraryManager& m_manager;
    platform::ManagedObjectContext* m_context;
    CVLibrary* m_library;
    QHash<QString, CVItem*> m_items;
    QHash<QString, CVFolder*> m_folders;
    CVImportJournal::Header m_header;
    CVGroup* m_group = nullptr;
    CVLabel* m_label = nullptr;
};

} // namespace

CVImportJournal::CVImportJournal(QString path, int descriptor)
    : m_path(std::move(path))
    , m_descriptor(descriptor)
{
}

// Closes the descriptor but leaves the file on disk: a journal destroyed without finish() is there
// for the next recovery.
CVImportJournal::~CVImportJournal()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// The header is written to a hidden ".tmp" file that is then renamed, so a journal never appears
// under its real name with half a header, and the recovery's name filter passes over the temporary
// one. On failure the cause is logged, the temporary file is removed and null is returned.
std::unique_ptr<CVImportJournal> CVImportJournal::begin(const QString& libraryFolder, const QString& journalsFolder,
                                                        const Header& header)
{
    if (libraryFolder.isEmpty() || journalsFolder.isEmpty() || !QDir().mkpath(journalsFolder)) {
        util::logLine(platform::formatString(QStringLiteral("Unable to create the import journal folder at path: %@"), journalsFolder));
        return nullptr;
    }
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.') + CVImportJournalExtension;
    const QString path = QDir(journalsFolder).filePath(name);
    const QString temporary = QDir(journalsFolder).filePath(QLatin1Char('.') + name + QStringLiteral(".tmp"));
    QByteArray line = QByteArray(Magic) + ' ' + QByteArray::number(Version) + ' ' + QByteArray::number(header.operationType);
    line += ' ' + encoded(header.destinationURI) + ' ' + encoded(header.tagNames.join(QLatin1Char('\n'))) + ' ' +
            encoded(header.comments) + ' ' + encoded(header.labelURI) + ' ' + QByteArray::number(header.rating) + ' ' +
            encodedPath(QDir::cleanPath(libraryFolder)) + '\n';
    // O_EXCL makes the call fail instead of reusing an existing file, and 0600 limits the journal,
    // which holds paths and comments, to its owner. The descriptor stays valid across the rename,
    // as it belongs to the file and not to its name.
    const int descriptor = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool written = descriptor >= 0 && writeWhole(descriptor, line);
    // Saved at once, before a later call can overwrite errno; it is used only when opening or
    // writing failed.
    const int error = errno;
    if (!written || ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        util::logLine(platform::formatString(QStringLiteral("Unable to write the import journal at path: %@ (%@)"), path,
                                             errnoText(written ? errno : error)));
        if (descriptor >= 0)
            ::close(descriptor);
        ::unlink(QFile::encodeName(temporary).constData());
        return nullptr;
    }
    // Appends go to the end whatever the offset.
    ::fcntl(descriptor, F_SETFL, O_APPEND);
    std::unique_ptr<CVImportJournal> journal(new CVImportJournal(path, descriptor));
    journal->m_libraryFolder = QDir::cleanPath(libraryFolder);
    return journal;
}

// After finish() there is no descriptor, and the reason given is that of EBADF. The reason is
// optional.
bool CVImportJournal::append(const QByteArray& line, QString* reason)
{
    if (m_descriptor >= 0 && writeWhole(m_descriptor, line))
        return true;
    const int error = m_descriptor >= 0 ? errno : EBADF;
    if (reason)
        *reason = errnoText(error);
    return false;
}

// All entries go out in one append, nine fields to a line in the order read() takes them. An empty
// list writes nothing and succeeds.
bool CVImportJournal::recordFiles(const QList<Entry>& entries, QString* reason)
{
    QByteArray lines;
    for (const Entry& entry : entries) {
        // The destination is kept relative to the library folder, so a library that moved still replays.
        QString destination = QDir::cleanPath(entry.destination);
        if (HSExtensions::pathHasPrefix(destination, m_libraryFolder))
            destination = QDir(m_libraryFolder).relativeFilePath(destination);
        lines += "F " + encodedPath(entry.source) + ' ' + encodedPath(destination) + ' ' +
                 QByteArray::number(entry.itemType) + ' ' + encoded(entry.displayName) + ' ' +
                 (entry.topLevel ? '1' : '0') + ' ' + QByteArray::number(entry.size) + ' ' +
                 QByteArray::number(entry.modified) + ' ' + (entry.replacing ? '1' : '0') + '\n';
    }
    return lines.isEmpty() || append(lines, reason);
}

bool CVImportJournal::recordFolder(const QString& sourceFolder, QString* reason)
{
    return append("D " + encodedPath(sourceFolder) + '\n', reason);
}

void CVImportJournal::finish()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    // Keeps the destructor from closing the same number again and makes later appends fail.
    m_descriptor = -1;
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
}

// False means the file could not be opened or has no valid header, and the output arguments are
// then untouched. Otherwise lines that fit neither form, or name places that are not allowed, are
// skipped and the rest are still delivered.
bool CVImportJournal::read(const QString& path, const QString& libraryFolder, Header* header, QList<Entry>* entries,
                           QStringList* folders)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray contents = file.readAll();
    // A last line without its end was cut short: its file was never copied.
    QList<QByteArray> lines = contents.split('\n');
    // Splitting "H\nF1\n" gives "H", "F1" and an empty piece, and the empty piece goes. Splitting
    // "H\nF1\nF2" gives "F2" as the last piece, and the unfinished line goes. An empty file leaves
    // no lines at all.
    lines.removeLast();
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> first = lines.first().split(' ');
    if (first.size() < 9 || first.at(0) != Magic || first.at(1).toInt() != Version)
        return false;
    header->operationType = first.at(2).toInt();
    header->destinationURI = decoded(first.at(3));
    const QString tags = decoded(first.at(4));
    // Splitting an empty string would give one empty name, and the replay would look for a tag
    // without a name.
    header->tagNames = tags.isEmpty() ? QStringList() : tags.split(QLatin1Char('\n'));
    header->comments = decoded(first.at(5));
    header->labelURI = decoded(first.at(6));
    header->rating = first.at(7).toDouble();
    const QString folder = QDir::cleanPath(libraryFolder);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).split(' ');
        if (fields.size() == 9 && fields.at(0) == "F") {
            Entry entry;
            entry.source = decodedPath(fields.at(1));
            entry.destination = QDir::cleanPath(decodedPath(fields.at(2)));
            entry.itemType = fields.at(3).toInt();
            entry.displayName = decoded(fields.at(4));
            entry.topLevel = fields.at(5) == "1";
            entry.size = fields.at(6).toLongLong();
            entry.modified = fields.at(7).toLongLong();
            entry.replacing = fields.at(8) == "1";
            // Only a place inside the library folder is the journal's to act on.
            const QString absolute = QDir::cleanPath(QDir(folder).filePath(entry.destination));
            if (entry.destination.isEmpty() || QDir::isAbsolutePath(entry.destination) ||
                !HSExtensions::isPathInsideFolder(absolute, folder) || absolute == folder || !QDir::isAbsolutePath(entry.source))
                continue;
            entries->append(entry);
        } else if (fields.size() == 2 && fields.at(0) == "D") {
            const QString source = decodedPath(fields.at(1));
            if (QDir::isAbsolutePath(source))
                folders->append(source);
        }
    }
    return true;
}

// Replays the leftover journals into the context without saving. The returned Recovery lists what
// has to wait for the save: originals to remove, emptied folders and the journals themselves.
// Without a context, library or library folder it is empty, and the journals stay for another
// time.
CVImportJournal::Recovery CVImportJournal::recoverInterruptedImports(CVLibraryManager& manager)
{
    Recovery recovery;
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    CVLibrary* library = manager.library();
    const QString libraryFolder = manager.libraryFolderPath();
    if (!context || !library || libraryFolder.isEmpty())
        return recovery;
    const QDir journals(QDir(manager.supportFolderPath()).filePath(CVImportJournalsFolderName));
    // QDir::Time puts the newest first, so Reversed replays the oldest journal first, in the order
    // the imports were last written.
    const QStringList names = journals.entryList({QStringLiteral("*.") + CVImportJournalExtension}, QDir::Files, QDir::Time | QDir::Reversed);
    if (names.isEmpty())
        return recovery;
    Replay replay(manager, context, library);
    for (const QString& name : names) {
        const QString path = journals.filePath(name);
        Header header;
        QList<Entry> entries;
        QStringList folders;
        // Added before reading, so a journal that cannot be read is also cleared away by
        // finishRecovery() and does not come up in each recovery.
        recovery.journals.append(path);
        if (!read(path, libraryFolder, &header, &entries, &folders))
            continue;
        // The counters run over all journals; the difference gives this journal's share. With made
        // at 3 before and 5 after, 2 is logged.
        const int made = replay.made, completed = replay.completed, dropped = replay.dropped,
                  returned = replay.returned, committed = replay.committedMoves;
        replay.run(header, entries, recovery);
        // Only a move empties its source folders; those of a copy must stay.
        if (header.operationType == 2)
            recovery.folders.append(folders);
        util::logLine(platform::formatString(
            QStringLiteral("Finished an interrupted import (%@): %@ files became items, %@ placeholders were completed, "
                           "%@ placeholders of files that never arrived were removed, %@ moved files went back to "
                           "where they were, %@ moved files are in the library and lose their originals"),
            name, QString::number(replay.made - made), QString::number(replay.completed - completed),
            QString::number(replay.dropped - dropped), QString::number(replay.returned - returned),
            QString::number(replay.committedMoves - committed)));
    }
    context->processPendingChanges();
    return recovery;
}

// To be called only after the recovered context was saved, since the library's copy is then the
// one that remains. The journals go last: if this is cut short earlier, the next recovery finds
// them again and repeats the work.
void CVImportJournal::finishRecovery(const Recovery& recovery)
{
    platform::FileManager& files = platform::FileManager::defaultManager();
    int removed = 0;
    int kept = 0;
    for (const Recovery::Removal& removal : recovery.originals) {
        const FileState original = fileState(removal.original);
        // An original that is already gone needs nothing and is counted neither as removed nor as
        // kept.
        if (!original.exists)
            continue;
        // Only the file that was copied goes: one changed since is the user's newer version.
        const bool same = (original.isRegular && original.size == removal.size && original.modified == removal.modified) ||
                          (original.isDirectory && original.modified == removal.modified);
        if (same && fileState(removal.copy).exists && files.removeItem(removal.original)) {
            ++removed;
        } else {
            ++kept;
            util::logLine(platform::formatString(
                QStringLiteral("Kept the original of a moved file, as it changed after it was copied: %@"), removal.original));
        }
    }
    // The folders a move emptied, innermost first.
    QStringList folders = recovery.folders;
    // A folder's path is longer than its parent's, so sorting by falling length puts "/a/b" before
    // "/a", and the parent can be empty by its turn.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : folders)
        ::rmdir(QFile::encodeName(folder).constData());
    for (const QString& journal : recovery.journals)
        ::unlink(QFile::encodeName(journal).constData());
    if (!recovery.originals.isEmpty())
        util::logLine(platform::formatString(QStringLiteral("Removed %@ originals of the interrupted move (%@ kept)"),
                                             QString::number(removed), QString::number(kept)));
}
