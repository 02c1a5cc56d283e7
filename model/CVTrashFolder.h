#pragma once

#include "model/CVFolder.h"

// The library's trash. Its fixed identifier is stored again whenever it is fetched.
class CVTrashFolder : public CVFolder {
public:
    CVTrashFolder();
    ~CVTrashFolder() override;

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;

    int groupOrder() const override;
    bool canEditName() const override;
    bool canEditIconImage() const override;
    bool canRemove() const override;
    bool canNestInFolder() const override;
    bool canCopyGroupLink() const override;
    bool canDragGroup() const override;
    bool canAcceptNewItems() const override;
    bool isTrashFolder() const override;
    // Every member lies in the trash.
    qsizetype countOfTrashItems() const override;
};
