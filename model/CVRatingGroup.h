#pragma once

#include "model/CVItemGroup.h"

// The group of the items of one rating (0 to 5). It has no identifier until its rating is set; setting
// the rating stores the rating's fixed identifier.
class CVRatingGroup : public CVItemGroup {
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

    // Checks the given items again: those of the group's rating, in the library group or in the trash,
    // become members, the others stop being members.
    void updateItems(const QList<CVItem*>& items);

protected:
    const platform::KeyValueAccessors* accessors() const override;
};
