#pragma once

#include "model/CVFolder.h"

// The top of the user's folder tree ("Folders"); not itself a top-level group. One per library, with a
// fixed identifier. Its direct children are the library's top-level folders and groups: what is added
// to or removed from it is added to or removed from the library's groups too.
class CVRootFolder : public CVFolder {
public:
    CVRootFolder();
    ~CVRootFolder() override;

    void awakeFromInsert() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;
    bool canNestInFolder() const override;

    // The library folder's "Folders".
    QString absoluteFilename() const override;

    void addFoldersObject(CVFolder* folder) override;
    void addFolders(const QList<CVFolder*>& folders) override;
    // Groups stay top-level groups here: nothing is tagged and their library stays.
    void addGroupsObject(CVItemGroup* group) override;
    void addGroups(const QList<CVItemGroup*>& groups) override;
    void removeGroupsObject(CVItemGroup* group) override;
    void removeGroups(const QList<CVItemGroup*>& groups) override;
};
