/*
 * Fixes the type, identifier and order of the library's main group, and refuses its deletion for
 * sync, removal, dragging and icon changes.
 */
#include "model/CVLibraryGroup.h"

#include "model/CVLibraryConstants.h"
#include "platform/core/LocalizedString.h"

CVLibraryGroup::CVLibraryGroup() = default;
CVLibraryGroup::~CVLibraryGroup() = default;

void CVLibraryGroup::awakeFromInsert()
{
    // The base runs first, so nothing it sets can replace the type stored next.
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVLibraryGroupType);
}

QString CVLibraryGroup::defaultIdentifier() const
{
    return CVLibraryGroupIdentifier;
}

bool CVLibraryGroup::canDeleteForSync() const
{
    return false;
}

int CVLibraryGroup::groupOrder() const
{
    return 100;
}

bool CVLibraryGroup::canEditIconImage() const
{
    return false;
}

bool CVLibraryGroup::canRemove() const
{
    return false;
}

bool CVLibraryGroup::canDragGroup() const
{
    return false;
}

QString CVLibraryGroup::name() const
{
    const QString stored = storedName();
    // The fallback is not written back, so the stored name stays empty.
    return stored.isEmpty() ? platform::localizedString(QStringLiteral("Library")) : stored;
}
