/*
 * Applies prepared tag changes to files one after another: read the list, compute the new one,
 * write it back. A file that fails does not stop the others. The list computation is a separate
 * static function that touches no file.
 */
#include "search/CVOpenMetaUpdateOperation.h"

#include "exchange/CVOpenMetaStore.h"
#include "platform/core/Format.h"
#include "search/CVTagFileSkips.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <algorithm>

std::shared_ptr<CVOpenMetaUpdateOperation> CVOpenMetaUpdateOperation::openMetaOperationForItems(const QList<Entry>& items)
{
    auto operation = std::make_shared<CVOpenMetaUpdateOperation>();
    operation->setItemsToUpdate(items);
    return operation;
}

// Kept tags stay in their order and spelling. With "Red" and "work" on the file, removing "work"
// and adding "Blue" and "Amber" gives "Red", "Amber", "Blue". Removal heeds case, so "Work" would
// stay.
QStringList CVOpenMetaUpdateOperation::updatedTags(const QStringList& current, const Entry& entry)
{
    QSet<QString> removed;
    for (const QString& name : entry.namesToRemove)
        removed.insert(name.normalized(QString::NormalizationForm_D));
    QStringList tags;
    for (const QString& tag : current) {
        if (!removed.contains(tag.normalized(QString::NormalizationForm_D)))
            tags << tag;
    }
    // Sets have no order of their own: the added names go in file-name order, so one change gives one result.
    QStringList added(entry.namesToAdd.begin(), entry.namesToAdd.end());
    std::sort(added.begin(), added.end(),
              [](const QString& a, const QString& b) { return HSExtensions::filenameCompare(a, b) < 0; });
    return tags + added;
}

void CVOpenMetaUpdateOperation::main()
{
    CVTagFileSkips skips;
    for (const Entry& entry : std::as_const(m_itemsToUpdate)) {
        // Tested between files, so a cancelled job never stops between reading a list and writing
        // it.
        if (isCancelled())
            break;
        platform::Error error;
        const std::optional<QStringList> tags = CVOpenMetaStore::tagsForPath(entry.filename, &error);
        // No list and no error means a file without tags, which starts from an empty list. After
        // an error, writing could wipe out tags that were not read.
        if (!tags && !error.isNull()) {
            util::logLine(platform::formatString(QStringLiteral("Cannot get OpenMeta tags on file %@: %@"), entry.filename,
                                                 error.description()));
            continue;
        }
        if (!CVOpenMetaStore::setTags(updatedTags(tags.value_or(QStringList()), entry), entry.filename, &error)
            && !skips.noteFailure(entry.filename, error))
            util::logLine(platform::formatString(QStringLiteral("Error updated tags for %@: %@"), entry.filename,
                                                 error.description()));
    }
    // Reached after a cancel too, so skips noted so far are still logged.
    skips.log(QStringLiteral("CVOpenMetaUpdateOperation"));
}
