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

    double rating() const;
    void setRating(double rating);

protected:
    const platform::KeyValueAccessors* accessors() const override;
};
