#pragma once

#include "model/CVGroup.h"

#include <QSet>


class CVFolder;

// A group whose members are items ("items", inverse "groups" of the item). Plain groups are item groups
// of their own kind; the library group, the recent imports and import groups, the item-type, smart,
// rating and untagged groups derive from it.
//
// A computed or smart group applying a result (applyAndAnnounceComputedMembers) announces the changes pending
// before, then its new members in a notice of their own with no undo registered;
// groupAnnouncingComputedMembers names it while that notice is posted, so the computed groups skip it and the
// smart groups look at its items only when it is in their scope: saving the memberships a result applied
// re-judges nothing.
class CVItemGroup : public CVGroup {
public:
    CVItemGroup();
    ~CVItemGroup() override;

    void awakeFromInsert() override;

    // Only plain and smart groups nest in folders and have group links.
    bool canNestInFolder() const override;
    bool canCopyGroupLink() const override;

    // The folder a plain or smart group is nested in; null at the top level.
    CVFolder* parent() const;
    void setParent(CVFolder* folder);

    // Items given to a plain group take its tags and those of each folder above it that tags its
    // subfolders' items (up to the root folder); other kinds of group tag nothing.
    void addItemsObject(CVItem* item) override;
    void addItems(const QList<CVItem*>& items) override;

    // The group whose new members the change notice being posted holds and nothing else (see
    // applyAndAnnounceComputedMembers), or null: the items in such a notice changed only the groups
    // they are in. (Observers of change notices leave their own changes to the next processing, so no
    // other notice is posted while that one is.)
    static CVItemGroup* groupAnnouncingComputedMembers();

protected:
    // Where the items of the group's context lie: the library group, and the trash folder with every
    // folder inside it.
    struct LibraryPlaces {
        QSet<CVItem*> libraryItems;
        QSet<CVFolder*> trashFolders;
        bool isInLibraryGroup(CVItem* item) const;
        bool isInTrash(CVItem* item) const;
    };
    LibraryPlaces libraryPlaces() const;
    // Applies a computed membership: posts CVGroupWillUpdateItemsNotification with the items coming in
    // (inserted) and going (deleted), then adds the matched items and removes the failed ones.
    void applyComputedMembers(const QList<CVItem*>& matched, const QList<CVItem*>& failed);
    // As applyComputedMembers, but with the changes pending before announced first and the new members
    // announced at once in a change notice of their own, so observers that judge items by what changed
    // need not look at each item of a large result. Registers no undo: the callers clear the undo stack
    // after a computed result.
    void applyAndAnnounceComputedMembers(const QList<CVItem*>& matched, const QList<CVItem*>& failed);
};
