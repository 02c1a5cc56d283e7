#pragma once

#include "model/CVItemGroup.h"

#include <QList>

class CVImportGroup;

// The group of recent imports: its children are the import groups, newest first, and it holds every
// imported item. It keeps at most maxImports import groups. One per library, with a fixed identifier.
class CVRecentImportsGroup : public CVItemGroup {
public:
    CVRecentImportsGroup();
    ~CVRecentImportsGroup() override;

    void awakeFromInsert() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;

    int groupOrder() const override;
    bool isLeaf() const override;
    QString childrenKeyPath() const override;
    bool canEditName() const override;
    bool canRemove() const override;
    bool canDragGroup() const override;
    bool canAcceptNewItems() const override;

    QList<CVImportGroup*> importGroups() const;
    // The import groups by import date, newest first.
    QList<CVImportGroup*> orderedImportGroups() const;
    int maxImports() const;
    // Stores the limit and removes the oldest import groups beyond it.
    void setMaxImports(int maxImports);
    // Takes the import groups out and deletes those already saved.
    void removeImportGroups(const QList<CVImportGroup*>& importGroups);

    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;
};
