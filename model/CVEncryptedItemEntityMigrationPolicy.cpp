/*
 * Carries one source object over with the base policy and, for an encrypted item, moves the
 * payload from the store into a keyed archive on disk. The base policy runs first, because the
 * later steps look up the destination objects it made and give them a new name when the file's
 * path changes. The path is settled next, then the dictionary is taken from the existing file or
 * started afresh, and last the payload is added and the archive written. The current library
 * upgrade supplies the folders and has to agree to the write.
 */
#include "model/CVEncryptedItemEntityMigrationPolicy.h"

#include "model/CVLibraryUpgrade.h"
#include "platform/core/Format.h"
#include "platform/core/PropertyList.h"
#include "platform/data/FileManager.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/MigrationManager.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "util/LogLine.h"
#include "util/ManagedObjectExtensions.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString EncryptedItemErrorDomain = QStringLiteral("CVEncryptedItemEntityMigrationDomain");
constexpr int EncryptedItemSaveErrorCode = 10001;
// Encrypted item files hold one item's payload; a larger file is not one of them.
constexpr qint64 MaximumEncryptedFileSize = 512LL * 1024 * 1024;

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed open, write or
// commit leaves the earlier file as it was. An empty archive counts as a failure, which keeps an
// existing file from being replaced by an empty one.
bool writeArchive(const QVariantMap& dictionary, const QString& path)
{
    const QByteArray data = platform::KeyedArchiver::archivedDataWithRootObject(dictionary);
    if (data.isEmpty())
        return false;
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

} // namespace

bool CVEncryptedItemEntityMigrationPolicy::createDestinationInstancesForSourceInstance(
    platform::ManagedObject* source, const platform::EntityMapping& mapping,
    platform::MigrationManager& manager, platform::Error* error)
{
    // The copy carries the normalised name (the source is only read, never saved).
    const QString filenameKey = QStringLiteral("filename");
    const QVariant filename = source->valueForKey(filenameKey);
    // A null filename stays null; converting it would store an empty string instead.
    if (!filename.isNull())
        source->setValueForKey(
            HSExtensions::fileSystemRepresentationString(filename.toString()), filenameKey);
    const bool created = platform::EntityMigrationPolicy::createDestinationInstancesForSourceInstance(
        source, mapping, manager, error);
    // A failure of the base policy goes back with the error it set; an unencrypted item is
    // finished here without touching a file.
    if (!created || !source->valueForKey(QStringLiteral("isEncrypted")).toBool())
        return created;

    QString path = source->valueForKey(QStringLiteral("absoluteFilename")).toString();
    const QByteArray payload = source->valueForKey(QStringLiteral("encryptedData")).toByteArray();
    platform::FileManager& files = platform::FileManager::defaultManager();
    // The failures below share this one error, whichever step gave up; the log lines tell a
    // changed path from a plain failure.
    const auto fail = [&] {
        platform::setError(error,
            platform::Error::make(EncryptedItemErrorDomain, EncryptedItemSaveErrorCode,
                QStringLiteral("Unable to save encrypted data file.")));
        return false;
    };
    if (path.isEmpty())
        return fail();

    // A library moved before its upgrade still names its files where they lay before. A path outside the
    // library folder is repaired as for other moved files: the item's file is looked for by its name in
    // the folder of its item type, and the payload the store holds is written there when it is missing.
    CVLibraryUpgrade* current = CVLibraryUpgrade::current();
    // With no current upgrade the path is kept as it stands, and the write further down then fails
    // for the same reason.
    if (current && !HSExtensions::isPathInsideFolder(path, current->libraryFolder())) {
        const QString folder = current->libraryManager().libraryFolderPathForType(
            source->valueForKey(QStringLiteral("itemType")).toInt());
        const QString name = HSExtensions::stringSanitizedForFileName(QFileInfo(path).fileName());
        // The type's folder must itself lie inside the library, or the repair would only exchange
        // one outside path for another.
        if (folder.isEmpty() || name.isEmpty() || !HSExtensions::isPathInsideFolder(folder, current->libraryFolder()))
            return fail();
        QDir().mkpath(folder);
        QString moved = QDir(folder).filePath(name);
        // A regular file of that name is taken to be the item's own. Otherwise a unique name is
        // asked for, so that a folder already using the name does not stand in the way.
        if (!QFileInfo(moved).isFile())
            moved = QDir(folder).filePath(HSExtensions::makeFilenameUniqueInDirectory(name, folder));
        util::logLine(platform::formatString(
            QStringLiteral("Encrypted item file %@ lies outside the library; it is now %@"), path, moved));
        // Both keys change together in the destination objects, so the name and the full path keep
        // agreeing.
        for (platform::ManagedObject* destination :
            manager.destinationInstancesForEntityMappingNamed(mapping.name, { source })) {
            destination->setValueForKey(QFileInfo(moved).fileName(), filenameKey);
            destination->setValueForKey(moved, QStringLiteral("absoluteFilename"));
        }
        path = moved;
    }

    QVariantMap dictionary;
    std::optional<platform::FileAttributes> attributes;
    bool extensionHidden = true;
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone; isSymLink() catches that
    // case, which then counts as unreadable and is not written over.
    if (info.exists() || info.isSymLink()) {
        // The size is tested before parsing, so a file of 600 MB, over the limit of 512, is not
        // loaded at all.
        bool readable = info.isFile() && info.size() <= MaximumEncryptedFileSize;
        if (readable) {
            const QVariant plist = platform::PropertyList::fromFile(path);
            readable = plist.metaType().id() == QMetaType::QVariantMap;
            dictionary = plist.toMap();
        }
        // A keyed archive has this key at its top level, so a second migration over a converted
        // file ends here without another write.
        if (readable && dictionary.contains(QStringLiteral("$archiver")))
            return true; // already a keyed archive: left as it is
        // Read before the write, which puts a new file in place and would lose the old dates.
        attributes = files.attributesOfItem(path);
        // An existing file passes on its own flag, with false when it has none; where there is no
        // file the flag stays true.
        extensionHidden = attributes && attributes->extensionHidden.value_or(false);
        if (!readable) {
            // Whatever lies there is not ours to overwrite: the archive goes beside it, and the item names
            // it.
            const QString folder = info.absolutePath();
            const QString name = HSExtensions::makeFilenameUniqueInDirectory(
                HSExtensions::stringSanitizedForFileName(info.fileName()), folder);
            util::logLine(platform::formatString(
                QStringLiteral("Encrypted item file %@ is not readable; its data is written to %@"), path,
                name));
            path = QDir(folder).filePath(name);
            // Nothing from the file that is set aside goes into the new one: the identifiers are
            // made afresh and its dates are not copied.
            dictionary.clear();
            attributes.reset();
            for (platform::ManagedObject* destination :
                manager.destinationInstancesForEntityMappingNamed(mapping.name, { source })) {
                destination->setValueForKey(name, filenameKey);
                destination->setValueForKey(path, QStringLiteral("absoluteFilename"));
            }
        }
    }
    // Entries read from an existing property list are kept; the identifiers are made only when
    // there are none.
    if (dictionary.isEmpty()) {
        dictionary.insert(
            QStringLiteral("URIRepresentationString"), HSExtensions::URIRepresentationString(source));
        const QList<platform::PersistentStore*> stores
            = source->managedObjectContext()->persistentStoreCoordinator()->persistentStores();
        dictionary.insert(
            QStringLiteral("PersistentStoreID"), stores.isEmpty() ? QString() : stores.first()->identifier());
    }
    // Replaces an entry of the same name that came from the file, so the store's payload wins.
    dictionary.insert(QStringLiteral("EncryptedData"), payload);

    CVLibraryUpgrade* step = CVLibraryUpgrade::current();
    // The upgrade hears of the path before the file is touched, and its refusal stops the write.
    const bool written = step && step->willWriteFile(path) && writeArchive(dictionary, path);
    platform::FileAttributes restored;
    if (attributes) {
        restored.creationDate = attributes->creationDate;
        restored.modificationDate = attributes->modificationDate;
    }
    restored.extensionHidden = extensionHidden;
    // Runs after the write, which gives the file new dates. The method's result depends on the
    // write alone, not on whether the attributes could be set.
    if (QFileInfo(path).isFile())
        files.setAttributes(restored, path);
    return written ? true : fail();
}
