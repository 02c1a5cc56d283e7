#pragma once

#include "platform/core/Operation.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

// Applies tag changes to the tag attributes of item files (CVOpenMetaStore), one entry per file: each
// file's list is read, the names to remove are taken out, the names to add appended, and the list written
// back (case-insensitive duplicates dropped). It touches only files, never the library. Names are compared
// in one normalisation form, so "é" from the library and the decomposed "é" of a file are one tag.
// A failed read or write is logged; files that refuse attributes are skipped with one line per cause.
class CVOpenMetaUpdateOperation : public platform::Operation {
public:
    struct Entry {
        QString filename; // "filename": the item's absolute file name
        QSet<QString> namesToAdd;
        QSet<QString> namesToRemove;
        bool operator==(const Entry& other) const = default;
    };

    static std::shared_ptr<CVOpenMetaUpdateOperation> openMetaOperationForItems(const QList<Entry>& items);

    const QList<Entry>& itemsToUpdate() const { return m_itemsToUpdate; }
    void setItemsToUpdate(const QList<Entry>& items) { m_itemsToUpdate = items; }

    // The list a file gets: current without the names to remove, then the names to add.
    static QStringList updatedTags(const QStringList& current, const Entry& entry);

    void main() override;

private:
    QList<Entry> m_itemsToUpdate;
};
