#pragma once

#include "model/CVLibraryObject.h"

#include <QList>

// The single root object of a library store (entity "Library").
class CVLibrary : public CVLibraryObject {
public:
    static inline const QString CVSelectedGroupsMetadataKey = QStringLiteral("Selected Groups");
    static inline const QString CVSelectedItemsMetadataKey = QStringLiteral("Selected Items");

    CVLibrary();
    ~CVLibrary() override;

    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;

    // The selection when the library was last viewed, kept in "Last Viewed Items" in the library's support
    // folder rather than the store, so selecting never dirties the store. Only objects already registered in
    // the library's context are answered, in the stored order; whatever cannot be resolved is left out.
    QList<platform::ManagedObject*> selectedGroups() const;
    QList<platform::ManagedObject*> selectedItems() const;
    // Stores the objects' URIs under their key, keeping the other key; an empty list stores an empty array.
    void setSelectedGroups(const QList<platform::ManagedObject*>& groups);
    void setSelectedItems(const QList<platform::ManagedObject*>& items);

private:
    QList<platform::ManagedObject*> selectedObjects(const QString& key) const;
    void setSelectedObjects(const QList<platform::ManagedObject*>& objects, const QString& key, const QString& failureTemplate);
};
