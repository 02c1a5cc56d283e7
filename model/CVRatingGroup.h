#pragma once

#include "model/CVComputedItemGroup.h"

// The group of the items of one rating (0 to 5). It has no identifier until its rating is set; setting
// the rating stores the rating's fixed identifier.
class CVRatingGroup : public CVComputedItemGroup {
public:
    CVRatingGroup();
    ~CVRatingGroup() override;

    void awakeFromInsert() override;
    QString defaultIdentifier() const override;
    bool canDeleteForSync() const override;

    // The localized "Unrated" for rating 0, else the stored name (stars, set when the library is made).
    QString name() const override;
    // 705 minus the rating.
    int groupOrder() const override;
    bool canEditName() const override;
    bool canRemove() const override;
    bool isTagGroup() const override;

    double rating() const;
    void setRating(double rating);

    // Members: the items of the group's rating in the library group (a trashed item leaves it).
    QString memberPredicateFormat() const override;
    QVariantList memberPredicateArguments() const override;

protected:
    const platform::KeyValueAccessors* accessors() const override;
    // An item whose rating changed since the last save.
    bool isCandidate(CVItem* item) const override;
};
