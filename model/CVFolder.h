#pragma once

#include "model/CVGroup.h"

#include <QList>

class CVItemGroup;

// A folder of the user's folder tree: it holds items, subfolders and groups, and mirrors a directory in
// the library's "Folders" folder.
class CVFolder : public CVGroup {
public:
    CVFolder();
    ~CVFolder() override;

    void awakeFromInsert() override;

    bool isLeaf() const override;
    QString childrenKeyPath() const override;
    bool canNestInFolder() const override;
    bool canCopyGroupLink() const override;
    // True when the folder lies inside the trash folder.
    bool isTrashFolder() const override;
    // Its own items when it lies inside the trash, 0 otherwise.
    qsizetype countOfTrashItems() const override;
    // The number of allItems.
    qsizetype totalNumberOfItems() const override;

    CVFolder* parent() const;
    void setParent(CVFolder* folder);
    QList<CVFolder*> folders() const;
    QList<CVItemGroup*> groups() const;
    // Subfolders and groups by name in file-name order.
    QList<CVGroup*> orderedChildren() const;
    // The direct subfolders, then each one's own subfolders in turn.
    QList<CVFolder*> allSubfolders() const;
    // The items of the folder and of every subfolder, without duplicates.
    QList<CVItem*> allItemsInFolders() const;
    // Those and the items of the groups in the folder and its subfolders, without duplicates.
    QList<CVItem*> allItemsInGroups() const;
    QList<CVItem*> allItems() const;

    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;
};
