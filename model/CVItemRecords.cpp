// The record forms of CVItem: the file payload of its sync record, applying a pulled record to the file
// on disk, and library import.

#include "model/CVItem.h"

#include "model/CVDualForkFile.h"
#include "model/CVFolder.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString FolderKey = QStringLiteral("folder");
const QString FilenameKey = QStringLiteral("filename");
const QString NameKey = QStringLiteral("name");
const QString ItemTypeKey = QStringLiteral("itemType");
const QString AbsoluteFilenameKey = QStringLiteral("absoluteFilename");
const QString ExtensionHiddenKey = QStringLiteral("extensionHidden");

// One value per thread, so an import on one thread does not affect another. Empty means that no
// import scope is open.
thread_local QString importSourceFolder;

// The first identifier of a relationship entry from outside, replaced by its remapping.
QString firstIdentifier(const QVariant& value, const QVariantMap& remap)
{
    QString identifier;
    if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        if (!list.isEmpty() && list.first().metaType().id() == QMetaType::QString)
            identifier = list.first().toString();
    }
    // With the entry ["A"] and a remapping of "A" to "B" the result is "B"; without a remapping it
    // stays "A". An empty list or an entry of another type leaves the identifier empty.
    const QVariant replacement = remap.value(identifier);
    return replacement.metaType().id() == QMetaType::QString ? replacement.toString() : identifier;
}

// A name from outside as one component: its last path component, sanitised; empty when nothing is left.
QString oneComponent(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QString)
        return QString();
    // Directories are cut off before sanitising, so "a/b/c.txt" counts as "c.txt" and a name
    // cannot lead into another folder.
    const QString name = HSExtensions::stringSanitizedForFileName(QFileInfo(value.toString()).fileName());
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

bool existsAt(const QString& path)
{
    // exists() follows links and is false for a link whose target is gone. Such a link still
    // occupies the name, hence the second test.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

CVItem::ImportSourceScope::ImportSourceScope(const QString& sourceLibraryFolder)
    : m_previous(importSourceFolder)
{
    importSourceFolder = sourceLibraryFolder;
}

// Puts back the folder that was set before, so scopes can nest. They must end on the thread that
// opened them, in reverse order.
CVItem::ImportSourceScope::~ImportSourceScope()
{
    importSourceFolder = m_previous;
}

QString CVItem::ImportSourceScope::currentFolder()
{
    return importSourceFolder;
}

QVariantMap CVItem::syncRecord() const
{
    QVariantMap record = CVLibraryObject::syncRecord();
    // The record never carries where the file lies here; the other side keeps its own paths.
    record.remove(AbsoluteFilenameKey);
    // An item without a file, or with one that cannot be read, still yields a record, only without
    // the file payload.
    if (fileExists()) {
        platform::Error error;
        // An item being viewed travels as its encrypted file, never as the decrypted copy.
        const QString path = viewedFilename().isEmpty() ? absoluteFilename()
                                                        : (isAlias() ? aliasAbsoluteFilename() : libraryAbsoluteFilename());
        if (const std::optional<CVDualForkFile> file = CVDualForkFile::fromPath(path, &error))
            record.insert(FileSyncDataKey, file->archivedData());
        else
            util::logLine(platform::formatString(
                QStringLiteral("Unable to read item file for sync: %@"), error.localizedDescription()));
    }
    return record;
}

// Applies a pulled record in a fixed order: folder, name, file content, then the remaining values
// through the base class. Each step relies on the one before, because the place the content is
// written to follows from folder, name and type. Keys dealt with here are replaced by a
// placeholder in the copy passed to the base class, so the raw record values do not undo this
// work.
bool CVItem::updateFromSyncRecord(const QVariantMap& record, platform::Error* error)
{
    QVariantMap marked = record;
    const QVariantMap remap = record.value(CVSyncRemapppedIdentifiersKey).toMap();
    const auto mark
        = [&](const QString& key) { marked.insert(key, CVSyncAttributeAlreadyProcessedPlaceholder); };
    // Where the file lies follows from folder and name in this library, never from a record.
    mark(AbsoluteFilenameKey);

    // The folder, and whether it is there to take the file.
    const QString folderIdentifier = firstIdentifier(record.value(FolderKey), remap);
    CVFolder* folder = folderIdentifier.isEmpty()
        ? nullptr
        : dynamic_cast<CVFolder*>(
            libraryObjectForEntityName(QStringLiteral("Folder"), managedObjectContext(), folderIdentifier));
    // An empty identifier is not a missing folder: it means the item lies in the library's folder
    // for its type. Missing means that a folder is named but is unknown here or not on disk.
    const bool folderMissing = !folderIdentifier.isEmpty() && (!folder || !folder->folderExists());

    // Only an item that already has a file name is moved; a new one has nothing to move and gets
    // its folder further down. A null folder takes the item out of its present one.
    if (!filename().isEmpty() && !folderMissing && folder != this->folder()) {
        moveToFolder(folder);
        mark(FolderKey);
    }

    const QString recordFilename = oneComponent(record.value(FilenameKey));
    // An absent or unreadable type reads as 0, falls outside 1 to 7 and leaves the item's present
    // type in force.
    int recordType = record.value(ItemTypeKey).toInt();
    if (recordType < 1 || recordType > 7)
        recordType = itemType();
    // Renaming needs a file at the current place. Without one, or when the names already agree,
    // the branch below just stores the record's name.
    if (!filename().isEmpty() && !recordFilename.isEmpty() && recordFilename != filename()
        && existsAt(libraryAbsoluteFilename())) {
        // Renamed on the other side: through the display name, so the extension rules hold here too.
        if (record.value(NameKey).metaType().id() == QMetaType::QString)
            setName(record.value(NameKey).toString());
    } else if (!recordFilename.isEmpty()) {
        QString name = recordFilename;
        // A new item may meet a file of the same name that belongs to another item, and writing
        // the payload would then overwrite it. An item that already has a name skips this, since
        // the file found there may be its own.
        if (filename().isEmpty() && !folderMissing) {
            const QString directory
                = folder ? folder->absoluteFilename() : manager().libraryFolderPathForType(recordType);
            if (!directory.isEmpty() && existsAt(QDir(directory).filePath(name)))
                name = HSExtensions::makeFilenameUniqueInDirectory(name, directory);
        }
        setFilename(name);
        if (!folderMissing)
            setFolder(folder);
        mark(FolderKey);
    }
    mark(FilenameKey);

    const QByteArray payload = record.value(FileSyncDataKey).metaType().id() == QMetaType::QByteArray
        ? record.value(FileSyncDataKey).toByteArray()
        : QByteArray();
    if (!payload.isEmpty() && !folderMissing) {
        // The type is set before the file is written, because the directory of an item without a
        // folder depends on it.
        setItemType(recordType);
        // The payload is marked only when the file was written; after a failure it stays in the
        // record passed to the base class.
        if (restoreFileSyncData(payload))
            mark(FileSyncDataKey);
    } else if (record.value(NameKey).metaType().id() == QMetaType::QString) {
        // Stores the name alone; setName() would also apply the renaming rules to the file.
        setPrimitiveValueForKey(record.value(NameKey), NameKey);
    }
    mark(NameKey);
    CVLibraryObject::updateFromSyncRecord(marked, error);
    // Worked out once more after the base class has stored its values, so the path agrees with the
    // final folder and name.
    updateAbsoluteFilename();
    // With its folder missing the item has no place for its file, so no payload was written and it
    // stays a placeholder.
    if (folderMissing)
        setIsPlaceholder(true);
    return true;
}

bool CVItem::validateSyncRecord(const QVariantMap& record, platform::Error* error) const
{
    if (!CVLibraryObject::validateSyncRecord(record, error)
        || !recordNameIsOneComponent(record, FilenameKey, entity()->name(), error))
        return false;
    // An absent or empty payload is valid. One that is present gets unpacked here just to see that
    // it reads, so a damaged record is refused before anything is changed.
    const QVariant payload = record.value(FileSyncDataKey);
    if (payload.metaType().id() == QMetaType::QByteArray && !payload.toByteArray().isEmpty()) {
        platform::Error payloadError;
        if (!CVDualForkFile::fromArchivedData(payload.toByteArray(), &payloadError)) {
            platform::setError(error,
                platform::Error::make(CVLibraryObjectErrorDomain, CVInvalidRecordValueCode,
                    payloadError.localizedDescription(), payloadError.localizedFailureReason()));
            return false;
        }
    }
    return true;
}

// Unpacks the payload and writes it to the item's place in the library. On failure it logs the
// reason and returns false with the placeholder flag as it was; the flag is cleared only once the
// file is written.
bool CVItem::restoreFileSyncData(const QByteArray& payload)
{
    platform::Error error;
    const QString path = libraryAbsoluteFilename();
    std::optional<CVDualForkFile> file = CVDualForkFile::fromArchivedData(payload, &error);
    bool written = false;
    if (file) {
        // Checked before writing, so a payload never lands outside the library folder, even if the
        // item's path leads there.
        if (path.isEmpty() || !manager().isPathInsideLibraryFolder(path))
            error = platform::Error::make(CVItemErrorDomain, 1001,
                QStringLiteral("The item has no place in the library folder."), path);
        else
            written = file->writeToPath(path, &error);
    }
    if (!written) {
        util::logLine(platform::formatString(
            QStringLiteral("Unable to restore item file: %@"), error.localizedDescription()));
        return false;
    }
    setIsPlaceholder(false);
    updateAbsoluteFilename();
    return true;
}

void CVItem::setValuesFromPropertyListRepresentation(const QVariantMap& record)
{
    // The base class goes first, because the folder and the item type read below come from the
    // values it stores.
    CVLibraryObject::setValuesFromPropertyListRepresentation(record);
    // The record's path names the file in the other library; here the path follows from folder and name.
    const QString source = record.value(AbsoluteFilenameKey).metaType().id() == QMetaType::QString
        ? QDir::cleanPath(record.value(AbsoluteFilenameKey).toString())
        : QString();
    const auto placeNothing = [&] {
        // Whatever name the record gave, the item names no file of another library.
        updateAbsoluteFilename();
    };
    CVFolder* folder = this->folder();
    const QString directory
        = folder ? folder->absoluteFilename() : manager().libraryFolderPathForType(itemType());
    if (folder && directory.isEmpty()) {
        util::logLine(platform::formatString(
            QStringLiteral(
                "Unable to import record %@ because the parent folder (%@) doesn't have a filename."),
            record.value(QStringLiteral("identifier")).toString(), folder->identifier()));
        return placeNothing();
    }
    const QString sourceFolder = ImportSourceScope::currentFolder();
    // Without an open import scope no file is copied at all. The path was cleaned above, so
    // "/lib/../other/x" counts as "/other/x" and is refused for the source folder "/lib". The
    // source folder itself is refused too, since copying it would bring in the whole library as
    // one item.
    if (source.isEmpty() || sourceFolder.isEmpty() || !HSExtensions::isPathInsideFolder(source, sourceFolder)
        || QDir::cleanPath(source) == QDir::cleanPath(sourceFolder)) {
        util::logLine(platform::formatString(
            QStringLiteral("Not importing the file %@ of record %@: it is not inside the imported library."),
            source, record.value(QStringLiteral("identifier")).toString()));
        return placeNothing();
    }
    const QString base = oneComponent(QFileInfo(source).fileName());
    if (base.isEmpty() || directory.isEmpty())
        return placeNothing();
    // The copy takes a free name in the target directory, so importing a file does not replace one
    // already there.
    const QString name = HSExtensions::makeFilenameUniqueInDirectory(base, directory);
    const QString target = QDir(directory).filePath(name);
    platform::Error error;
    if (!manager().isPathInsideLibraryFolder(target)
        || !HSExtensions::workaroundCopyItemAtPath(source, target, &error)) {
        util::logLine(platform::formatString(QStringLiteral("Error copying file: %@ to file: %@ error: %@"),
            source, target, error.localizedDescription()));
        return placeNothing();
    }
    // The name is set only after the copy succeeded, since it may differ from the one in the
    // record; the path is then derived from it.
    setFilename(name);
    updateAbsoluteFilename();
    // A missing or false value leaves the item's setting alone.
    if (record.value(ExtensionHiddenKey).toBool())
        setExtensionHidden(true);
}
