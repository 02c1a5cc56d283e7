/*
 * Migrates an item through the base policy and then, for a bookmark, rewrites its file on disk,
 * copies the new size to the migrated item and puts the old modification date back. Only a failure
 * in the base policy answers false; trouble with the file is logged and answers true, so one bad
 * bookmark does not stop the migration.
 */
#include "model/CVItemVersion23EntityMigrationPolicy.h"

#include "model/CVItemContentService.h"
#include "model/CVLibraryUpgrade.h"
#include "platform/core/Format.h"
#include "platform/data/FileManager.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/MigrationManager.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"

#include <QFileInfo>

namespace {
constexpr int BookmarkItemType = 6;
} // namespace

bool CVItemVersion23EntityMigrationPolicy::createDestinationInstancesForSourceInstance(
    platform::ManagedObject* source, const platform::EntityMapping& mapping,
    platform::MigrationManager& manager, platform::Error* error)
{
    // Has to run first: the destination instances that receive the size below are created here.
    if (!platform::EntityMigrationPolicy::createDestinationInstancesForSourceInstance(
            source, mapping, manager, error))
        return false;
    if (source->valueForKey(QStringLiteral("itemType")).toInt() != BookmarkItemType)
        return true;
    const QString path = source->valueForKey(QStringLiteral("absoluteFilename")).toString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        util::logLine(platform::formatString(
            QStringLiteral("Bookmark %@ was not converted because the file does not exist."), path));
        return true;
    }
    platform::FileManager& files = platform::FileManager::defaultManager();
    // Read before the rewrite, which would replace the date that is to be kept.
    const std::optional<platform::FileAttributes> attributes = files.attributesOfItem(path);
    // The file is rewritten only where the step can put it back, inside the library folder.
    CVLibraryUpgrade* step = CVLibraryUpgrade::current();
    // The order of the tests matters: the step must agree to the write before the file is touched,
    // and without a current step nothing is rewritten.
    if (!step || !step->willWriteFile(path)
        || !CVItemContentService::shared().rewriteBookmarkInCurrentFormat(path)) {
        util::logLine(platform::formatString(QStringLiteral("Unable to convert bookmark: %@"), path));
        return true;
    }
    // The size is measured after the rewrite. If it cannot be read, the item keeps the value the
    // base policy gave it.
    for (platform::ManagedObject* destination :
        manager.destinationInstancesForEntityMappingNamed(mapping.name, { source })) {
        if (const std::optional<quint64> size = HSExtensions::sizeForFileAtPath(path))
            destination->setValueForKey(qint64(*size), QStringLiteral("size"));
    }
    // Done last, after the file's content is final. Only the date is filled in, not the other
    // attributes read earlier.
    if (attributes && attributes->modificationDate) {
        platform::FileAttributes dates;
        dates.modificationDate = attributes->modificationDate;
        files.setAttributes(dates, path);
    }
    return true;
}
