#pragma once

#include "model/CVTagBundle.h"

#include <QSet>

#include <memory>

namespace platform {
class Notification;
class OperationQueue;
} // namespace platform

// One of the seven bundles of the tags list whose members follow a rule by their systemTagType: the tags
// in no user bundle (1), the library group (2), the import groups (3), the item-type groups (4), the
// top-level groups and folders (5), the labels (6) and the rating groups (7). Removing one hides it.
//
// The seven system tag bundles check the groups each save inserted or changed (all groups for
// updateAllGroups) in a CVSystemTagBundleUpdateOperation on their own queues.
class CVSystemTagBundle : public CVTagBundle {
public:
    static inline const QString CVSystemTagBundleDidUpdateVisibilityNotification =
        QStringLiteral("CVSystemTagBundleDidUpdateVisibilityNotification");

    CVSystemTagBundle();
    ~CVSystemTagBundle() override;

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void didTurnIntoFault() override;
    bool canDeleteForSync() const override;

    // "Tags", "Library", "Imports", "Kinds", "Groups", "Labels", "Ratings"; nothing for other types.
    QString name() const override;
    int groupOrder() const override;
    bool canEditName() const override;
    bool canRemove() const override;
    bool canDragGroup() const override;
    // The members that have items (outside the trash unless "ShowTrashTags" is on).
    QList<CVGroup*> filteredTags() const override;

    int systemTagType() const;
    void setSystemTagType(int systemTagType);
    bool hidden() const;
    // Posts CVSystemTagBundleDidUpdateVisibilityNotification when the flag changes.
    void setHidden(bool hidden);

    // Recomputes the members over every group of the library: a bundle of the open library's main
    // context in a background CVSystemTagBundleUpdateOperation on its own serial queue (as after each
    // save, for the groups the save touched), a bundle of any other context at once.
    void updateAllGroups();
    void updateGroupsWithIDs(const QList<platform::ManagedObjectID>& groupIDs);
    // Whether group belongs in a bundle of systemTagType by its rule (rootFolder: the library's).
    static bool groupMatchesRule(int systemTagType, const CVGroup* group, const CVGroup* rootFolder);
    bool groupMatchesRule(const CVGroup* group, const CVGroup* rootFolder) const
    {
        return groupMatchesRule(systemTagType(), group, rootFolder);
    }
    // The main-thread result of a background check.
    void bundleUpdateOperationDidMatchGroups(const QList<CVGroup*>& matched, const QList<CVGroup*>& failed);
    platform::OperationQueue* operationQueue() const { return m_operationQueue.get(); }

protected:
    const platform::KeyValueAccessors* accessors() const override;
    // Its rule decides its members: a tag without items stays (and is not shown).
    bool releasesEmptyTags() const override { return false; }

private:
    void startObserving();
    void stopObserving();
    void contextDidSave(const platform::Notification& notification);

    std::unique_ptr<platform::OperationQueue> m_operationQueue;
    bool m_observing = false;
};
