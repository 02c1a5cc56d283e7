#include "model/CVLabel.h"

#include "model/CVLibraryConstants.h"

CVLabel::CVLabel() = default;
CVLabel::~CVLabel() = default;

void CVLabel::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVLabelGroupType);
}

int CVLabel::groupOrder() const
{
    return 600;
}

bool CVLabel::isTagGroup() const
{
    return true;
}
