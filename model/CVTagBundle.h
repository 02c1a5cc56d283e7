#pragma once

#include "model/CVGroup.h"

#include <QList>

#include <optional>

namespace platform {
class Notification;
}

// A row of the tags source list holding groups as its children: tags the user put there (a user bundle)
// or, for a system bundle, groups chosen by rule. A bundle has no items of its own.
class CVTagBundle : public CVGroup {
public:
    static inline const QString CVTagBundleDidUpdateTagsNotification = QStringLiteral("CVTagBundleDidUpdateTagsNotification");

    CVTagBundle();
    ~CVTagBundle() override;

    // A user bundle of the main context lets go of member tags that lost their last item: it watches
    // the context's changes from its set-up (insertion or fetch) until it turns into a fault. System
    // bundles follow their rules instead.
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void didTurnIntoFault() override;

    bool isLeaf() const override;
    QString childrenKeyPath() const override;
    int groupOrder() const override;
    bool isTagGroup() const override;
    // The member tags that have items (outside the trash unless "ShowTrashTags" is on).
    QList<CVGroup*> filteredTags() const override;
    // The children shown while the tags list filters by a search: the stored list, else filteredTags,
    // computed once and kept until the list clears it (nullopt) when its search changes.
    QList<CVGroup*> searchedFilteredTags();
    void setSearchedFilteredTags(const std::optional<QList<CVGroup*>>& tags);
    // Setting "filteredTags" stores the list as the searched children.
    void setFilteredTags(const QList<CVGroup*>& tags) { setSearchedFilteredTags(tags); }

    // Whether the bundle's row is expanded in the tags list (stored).
    bool isExpanded() const;
    void setIsExpanded(bool expanded);

    QList<CVGroup*> tags() const;
    // Each single-group change posts CVTagBundleDidUpdateTagsNotification, also when nothing changed; the
    // set variants only when they changed the members.
    void addTagsObject(CVGroup* group);
    void removeTagsObject(CVGroup* group);
    void addTags(const QList<CVGroup*>& groups);
    void removeTags(const QList<CVGroup*>& groups);

    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;
    void postTagsDidUpdate();
    // Whether this bundle lets go of member tags without items (user bundles only).
    virtual bool releasesEmptyTags() const { return true; }

private:
    void startObservingTags();
    void stopObservingTags();
    void objectsDidChange(const platform::Notification& notification);

    std::optional<QList<CVGroup*>> m_searchedFilteredTags;
    bool m_observingTags = false;
};
