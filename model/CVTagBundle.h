#pragma once

#include "model/CVGroup.h"

#include <QList>

// A row of the tags source list holding groups as its children: tags the user put there (a user bundle)
// or, for a system bundle, groups chosen by rule. A bundle has no items of its own.
class CVTagBundle : public CVGroup {
public:
    static inline const QString CVTagBundleDidUpdateTagsNotification = QStringLiteral("CVTagBundleDidUpdateTagsNotification");

    CVTagBundle();
    ~CVTagBundle() override;

    void awakeFromInsert() override;

    bool isLeaf() const override;
    QString childrenKeyPath() const override;
    int groupOrder() const override;
    bool isTagGroup() const override;
    // The member tags that have items (outside the trash unless "ShowTrashTags" is on).
    QList<CVGroup*> filteredTags() const override;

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
};
