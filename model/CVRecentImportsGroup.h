#pragma once

#include "model/CVItemGroup.h"

#include <QList>

class CVImportGroup;

// The group of recent imports: its children are the import groups, newest first, and it holds every
// imported item. It keeps at most maxImports import groups. One per library, with a fixed identifier.
class CVRecentImportsGroup : public CVItemGroup {
public:
    static inline const QString CVRecentImportGroupWillChangeNotification = QStringLiteral("CVRecentImportGroupWillChangeNotification");
    static inline const QString CVRecentImportGroupDidChangeNotification = QStringLiteral("CVRecentImportGroupDidChangeNotification");
    static inline const QString CVRecentImportGroupVisibilityDidChangeNotification =
        QStringLiteral("CVRecentImportGroupVisibilityDidChangeNotification");
    static inline const QString CVInsertedImportGroupsKey = QStringLiteral("Inserted Groups");
    static inline const QString CVDeletedImportGroupsKey = QStringLiteral("Deleted Groups");
    // The limit a new library starts with (the model's default for "maxImports"): ten imports are about
    // two weeks of everyday use, and the list stays short enough to read at a glance under the groups.
    static constexpr int DefaultMaxImports = 10;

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
    bool hidden() const;
    // Posts CVRecentImportGroupVisibilityDidChangeNotification when the flag changes.
    void setHidden(bool hidden);
    bool isExpanded() const;
    void setIsExpanded(bool expanded);

    // Adds an import group with its items; when the list then exceeds maxImports the oldest one goes.
    // Posts the will-change notification first and the did-change one (CVInsertedImportGroupsKey) last.
    void addImportGroupsObject(CVImportGroup* importGroup);
    // Adds the groups alone (no items, no trimming) and posts the did-change notification with them under
    // the context's inserted-objects key.
    void addImportGroups(const QList<CVImportGroup*>& importGroups);
    // Takes the import groups out (leaving the items), posts the did-change notification
    // (CVDeletedImportGroupsKey) and deletes those already saved.
    void removeImportGroups(const QList<CVImportGroup*>& importGroups);
    // Takes one import group out with those of its items no other import group holds, posts the
    // did-change notification and deletes it when it was saved.
    void removeImportGroupsObject(CVImportGroup* importGroup);
    // Also removes the items from every import group holding them.
    void removeItemsObject(CVItem* item) override;
    void removeItems(const QList<CVItem*>& items) override;

    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;
};
