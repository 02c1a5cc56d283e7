#include "search/CVIndexUpdateOperation.h"

#include "model/CVItem.h"
#include "platform/core/Format.h"
#include "platform/fulltext/SearchIndex.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVFileTextExtractor.h"
#include "search/CVItemIndexExtensions.h"

#include <QUrl>

#include <QSet>

#include <cstdio>
#include <exception>

using platform::SearchIndex;

std::shared_ptr<CVIndexUpdateOperation> CVIndexUpdateOperation::indexUpdateOperationWithUpdatedItemIDs(
    const QList<platform::ManagedObjectID>& updatedItemIDs, const QList<platform::ManagedObjectID>& deletedItemIDs,
    const Indexes& indexes, bool fullRebuild)
{
    auto operation = std::make_shared<CVIndexUpdateOperation>();
    operation->m_updated = updatedItemIDs;
    operation->m_deleted = deletedItemIDs;
    operation->m_indexes = indexes;
    operation->m_fullRebuild = fullRebuild;
    return operation;
}

bool CVIndexUpdateOperation::indexesOpen() const
{
    for (const auto& index : m_indexes) {
        if (!index || !index->isOpen())
            return false;
    }
    return true;
}

void CVIndexUpdateOperation::flushAll()
{
    for (const auto& index : m_indexes) {
        if (index)
            index->flush();
    }
}

void CVIndexUpdateOperation::main()
{
    if (isCancelled())
        return;
    try {
        indexItems();
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(platform::formatString(QStringLiteral("Ignored exception when indexing items: %@"),
                                                 QString::fromUtf8(exception.what()))));
    }
}

void CVIndexUpdateOperation::indexItems()
{
    if (!indexesOpen()) {
        cancel();
        return;
    }
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    enum { Name, Label, Tags, Comments, Content };
    QSet<QString> given;
    QSet<QString> givenFiles;
    int sinceFlush = 0;
    for (const platform::ManagedObjectID& id : std::as_const(m_updated)) {
        if (!indexesOpen())
            cancel();
        if (isCancelled())
            return;
        const QString url = id.URIRepresentationString();
        given.insert(url);
        auto* item = dynamic_cast<CVItem*>(context->existingObjectWithID(id));
        if (!item || item->isDeleted())
            continue;
        const auto add = [&](int index, const QString& text) {
            if (!isCancelled() && !m_indexes[index]->addDocument(url, text)) {
                std::fprintf(stderr, "%s\n", qPrintable(platform::formatString(QStringLiteral("Problem adding %@ to the index"),
                                                                          item->absoluteFilename())));
            }
        };
        add(Name, item->name());
        add(Tags, item->tagsString());
        add(Label, item->labelName());
        add(Comments, item->comments());
        if (CVItemIndexExtensions::customContentIndexingRequired(item)) {
            add(Content, CVItemIndexExtensions::providesTextContentForIndexing(item)
                             ? CVItemIndexExtensions::textContentForIndexing(item)
                             : QString());
        }
        const QString path = item->absoluteFilename();
        if (m_filesIndex && !path.isEmpty() && CVFileTextExtractor::canExtractTextFromFile(path)) {
            const QString fileURL = QUrl::fromLocalFile(path).toString();
            givenFiles.insert(fileURL);
            if (const std::optional<QString> text = CVFileTextExtractor::textOfFile(path))
                m_filesIndex->addDocument(fileURL, *text);
            else
                m_filesIndex->removeDocument(fileURL);
        }
        ++m_indexedCount;
        if (++sinceFlush > FlushInterval) {
            flushAll();
            sinceFlush = 0;
        }
    }
    for (const platform::ManagedObjectID& id : std::as_const(m_deleted)) {
        if (!indexesOpen())
            cancel();
        if (isCancelled())
            return;
        const QString url = id.URIRepresentationString();
        for (const auto& index : m_indexes)
            index->removeDocument(url);
    }
    if (m_fullRebuild) {
        // Documents of items that no longer exist.
        for (const auto& index : m_indexes) {
            for (const QString& url : index->documentURLs()) {
                if (isCancelled())
                    return;
                if (!given.contains(url))
                    index->removeDocument(url);
            }
        }
        if (m_filesIndex) {
            for (const QString& url : m_filesIndex->documentURLs()) {
                if (!givenFiles.contains(url))
                    m_filesIndex->removeDocument(url);
            }
        }
    }
    if (!isCancelled())
        flushAll();
}
