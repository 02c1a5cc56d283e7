#pragma once

#include "model/CVTagBundle.h"

// One of the seven bundles of the tags list whose members follow a rule by their systemTagType: the tags
// in no user bundle (1), the library group (2), the import groups (3), the item-type groups (4), the
// top-level groups and folders (5), the labels (6) and the rating groups (7). Removing one hides it.
class CVSystemTagBundle : public CVTagBundle {
public:
    static inline const QString CVSystemTagBundleDidUpdateVisibilityNotification =
        QStringLiteral("CVSystemTagBundleDidUpdateVisibilityNotification");

    CVSystemTagBundle();
    ~CVSystemTagBundle() override;

    void awakeFromInsert() override;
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

    // Recomputes the members over every group of the library.
    void updateAllGroups();
    // Whether group belongs in the bundle by its rule.
    bool groupMatchesRule(const CVGroup* group, const CVGroup* rootFolder) const;

protected:
    const platform::KeyValueAccessors* accessors() const override;
};
