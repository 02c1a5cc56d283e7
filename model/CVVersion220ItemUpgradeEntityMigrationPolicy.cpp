/*
 * Migrates one item at a time: the inherited step creates the new object, and this code then adds
 * the link identifier and turns documents that are really web pages into web page items. For an
 * item outside folders the file is moved first and the record follows. Returning false reports a
 * failure through error, while true also covers items that need no change.
 */
#include "model/CVVersion220ItemUpgradeEntityMigrationPolicy.h"

#include "model/CVItemContentService.h"
#include "model/CVLibraryManager.h"
#include "model/CVLibraryUpgrade.h"
#include "platform/core/Format.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/MigrationManager.h"
#include "platform/store/StoreError.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

namespace {
constexpr int DocumentItemType = 2;
constexpr int WebPageItemType = 7;
} // namespace

bool CVVersion220ItemUpgradeEntityMigrationPolicy::createDestinationInstancesForSourceInstance(
    platform::ManagedObject* source, const platform::EntityMapping& mapping,
    platform::MigrationManager& manager, platform::Error* error)
{
    if (!platform::EntityMigrationPolicy::createDestinationInstancesForSourceInstance(
            source, mapping, manager, error))
        return false;
    platform::ManagedObject* destination
        = manager.destinationInstancesForEntityMappingNamed(mapping.name, { source }).value(0);
    // value(0) gives null when the inherited step made no object for this source, and then there
    // is nothing to adjust.
    if (!destination)
        return true;
    destination->setValueForKey(
        source->valueForKey(QStringLiteral("identifier")), QStringLiteral("linkIdentifier"));
    if (destination->valueForKey(QStringLiteral("itemType")).toInt() != DocumentItemType)
        return true;
    const QString absoluteFilename = destination->valueForKey(QStringLiteral("absoluteFilename")).toString();
    if (absoluteFilename.isEmpty()
        || CVItemContentService::shared().itemTypeForFileAtPath(absoluteFilename) != WebPageItemType)
        return true;

    // Relationships are made later: whether the item was in a folder is the source's to say.
    if (!platform::toObject(source->valueForKey(QStringLiteral("folder")))) {
        CVLibraryUpgrade* step = CVLibraryUpgrade::current();
        if (!step) {
            platform::setError(error,
                platform::StoreError::make(
                    platform::StoreError::Migration, QStringLiteral("No library upgrade is running.")));
            return false;
        }
        CVLibraryManager& library = step->libraryManager();
        // The stored name is taken as one name inside the type folder, whatever it holds.
        const QString filename
            = QFileInfo(destination->valueForKey(QStringLiteral("filename")).toString()).fileName();
        const QString documentsPath = library.libraryFolderPathForType(DocumentItemType);
        const QString path = filename.isEmpty() || filename == QLatin1String("..")
            ? QString()
            : QDir(documentsPath).filePath(filename);
        // exists() follows links and is false for a link whose target is gone, so links are asked
        // for separately. When neither is found, the names stay as they are and the type still
        // changes.
        if (!path.isEmpty() && (QFileInfo(path).exists() || QFileInfo(path).isSymLink())) {
            const QString webPages = library.libraryFolderPathForType(WebPageItemType);
            // The folder has to exist before a file can be moved into it.
            QDir().mkpath(webPages);
            const QString name = HSExtensions::makeFilenameUniqueInDirectory(
                HSExtensions::stringSanitizedForFileName(filename), webPages);
            const QString newPath = QDir(webPages).filePath(name);
            if (!step->moveItem(path, newPath, error)) {
                util::logLine(platform::formatString(
                    QStringLiteral("Error moving item at path %@ to path %@"), path, newPath));
                return false;
            }
            // Written after the move has succeeded, so the record does not name a place the file
            // never reached.
            destination->setValueForKey(name, QStringLiteral("filename"));
            // For a link, "filename" names the link in the new folder while "absoluteFilename"
            // names what it points to.
            destination->setValueForKey(HSExtensions::isAliasAtPath(newPath)
                    ? HSExtensions::originalPathForAliasAtPath(newPath)
                    : newPath,
                QStringLiteral("absoluteFilename"));
        }
    }
    destination->setValueForKey(WebPageItemType, QStringLiteral("itemType"));
    return true;
}
