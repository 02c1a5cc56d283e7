#pragma once

#include "model/CVLibraryOperation.h"
#include "platform/store/ManagedObjectID.h"

#include <QList>

#include <array>
#include <memory>

namespace platform {
class SearchIndex;
}

// A background update of the content indexes: adds or replaces the documents of the items to update
// (their name, label, tags, comments and, for bookmarks and e-mail messages, their text) and removes those
// of the deleted items. A full rebuild also removes every document of an item it was not given, so
// documents of items that no longer exist go. Flushes after every 1,001 items and at its end.
class CVIndexUpdateOperation : public CVLibraryOperation {
public:
    // In the order Name, Label, Tags, Comments, Content.
    using Indexes = std::array<std::shared_ptr<platform::SearchIndex>, 5>;

    static std::shared_ptr<CVIndexUpdateOperation> indexUpdateOperationWithUpdatedItemIDs(
        const QList<platform::ManagedObjectID>& updatedItemIDs, const QList<platform::ManagedObjectID>& deletedItemIDs,
        const Indexes& indexes, bool fullRebuild = false);

    // The file-content index, whose documents are the item files' URLs; null leaves file texts out.
    void setFilesIndex(const std::shared_ptr<platform::SearchIndex>& index) { m_filesIndex = index; }

    const QList<platform::ManagedObjectID>& updatedItemIDs() const { return m_updated; }
    const QList<platform::ManagedObjectID>& deletedItemIDs() const { return m_deleted; }
    int indexedItemCount() const { return m_indexedCount; }

    void main() override;
    QString operationClassName() const override { return QStringLiteral("CVIndexUpdateOperation"); }

    static constexpr int FlushInterval = 1000;

private:
    void indexItems();
    bool indexesOpen() const;
    void flushAll();

    QList<platform::ManagedObjectID> m_updated;
    QList<platform::ManagedObjectID> m_deleted;
    Indexes m_indexes;
    std::shared_ptr<platform::SearchIndex> m_filesIndex;
    bool m_fullRebuild = false;
    int m_indexedCount = 0;
};
