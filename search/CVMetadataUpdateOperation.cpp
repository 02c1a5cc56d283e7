/*
 * Item tags are composed into comment text and stored with the files in two passes. The factory
 * copies settings and folder into the job; main then works in the job's own context, first
 * collecting the needed writes and then carrying them out. Each write updates two attributes in
 * turn, the visible comment and the record of its tag part, which the next run reads back to tell
 * tags from free text.
 */
#include "search/CVMetadataUpdateOperation.h"

#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/ExtendedAttributes.h"
#include "platform/desktop/XdgFileAttributes.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVTagFileSkips.h"
#include "util/CVStringExtensions.h"
#include "util/LogLine.h"

#include <QFileInfo>

std::shared_ptr<CVMetadataUpdateOperation> CVMetadataUpdateOperation::metadataUpdateOperation(
    const QList<platform::ManagedObjectID>& itemIDs)
{
    auto operation = std::make_shared<CVMetadataUpdateOperation>();
    operation->setItemIDs(itemIDs);
    const platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    operation->setTagSettings(defaults.boolForKey(QStringLiteral("CVPrefixExportedTags")),
                              defaults.stringForKey(QStringLiteral("CVExportedTagsPrefix")));
    operation->setLibraryFolder(CVLibraryManager::sharedManager().libraryFolderPath());
    return operation;
}

void CVMetadataUpdateOperation::main()
{
    m_written = 0;
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    // The tag part travels beside the full comment because it alone is recorded after the write.
    struct Write {
        QString path;
        QString comment;
        QString tagComment;
    };
    QList<Write> writes;
    CVTagFileSkips skips;
    for (const platform::ManagedObjectID& id : std::as_const(m_itemIDs)) {
        if (isCancelled())
            return;
        auto* item = dynamic_cast<CVItem*>(context->existingObjectWithID(id));
        if (!item || item->isDeleted())
            continue;
        const QString path = item->absoluteFilename();
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        if (CVTagFileSkips::isOutsideLibrary(path, m_libraryFolder)) {
            skips.note(CVTagFileSkips::Cause::OutsideLibrary, path);
            continue;
        }
        QStringList names;
        for (const CVTag* tag : item->tags())
            names << tag->name();
        const QString tagComment = CVExtensions::spotlightCommentsForTagNames(names, m_prefixTags, m_prefix);
        platform::Error failure;
        const std::optional<QString> current = platform::XdgFileAttributes::comment(path, &failure);
        // A file whose failure is noted as a skip is ruled out here; otherwise an absent comment
        // counts as empty text.
        if (!current && skips.noteFailure(path, failure))
            continue;
        const std::optional<QByteArray> last = platform::ExtendedAttributes::value(path, LastTagCommentAttribute);
        const QString comment = CVExtensions::spotlightCommentsKeepingFreeText(
            current.value_or(QString()), last ? QString::fromUtf8(*last) : QString(), tagComment, names);
        // A non-empty comment that already reads as composed is left alone.
        if (!current || current->isEmpty() || *current != comment)
            writes << Write{path, comment, tagComment};
    }
    // Cancelling isn't tested from here on, so a list once begun is worked through to its end.
    for (const Write& write : std::as_const(writes)) {
        platform::Error failure;
        if (!platform::XdgFileAttributes::setComment(write.path, write.comment, &failure)) {
            if (!skips.noteFailure(write.path, failure))
                util::logLine(QStringLiteral("Unable to set comment for file %1: %2").arg(write.path, failure.localizedDescription()));
            continue;
        }
        // Recorded only after the comment itself was written, so a failed write leaves the old
        // record beside the old comment. Without tags the record is removed rather than stored
        // empty.
        if (write.tagComment.isEmpty())
            platform::ExtendedAttributes::remove(write.path, LastTagCommentAttribute);
        else
            platform::ExtendedAttributes::setValue(write.path, LastTagCommentAttribute, write.tagComment.toUtf8());
        ++m_written;
    }
    skips.log(operationClassName());
}
