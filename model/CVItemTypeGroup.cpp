#include "model/CVItemTypeGroup.h"

#include "model/CVLibraryConstants.h"
#include "model/CVItem.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"

CVItemTypeGroup::CVItemTypeGroup() = default;
CVItemTypeGroup::~CVItemTypeGroup() = default;

void CVItemTypeGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVItemTypeGroupType);
}

QString CVItemTypeGroup::defaultIdentifier() const
{
    return CVItemTypeGroupIdentifierForItemType(itemType());
}

bool CVItemTypeGroup::canDeleteForSync() const
{
    return false;
}

QString CVItemTypeGroup::name() const
{
    switch (itemType()) {
    case CVNoteItemType: return platform::localizedString(QStringLiteral("Notes"));
    case CVDocumentItemType: return platform::localizedString(QStringLiteral("Documents"));
    case CVImageItemType: return platform::localizedString(QStringLiteral("Images"));
    case CVSoundItemType: return platform::localizedString(QStringLiteral("Sounds"));
    case CVMovieItemType: return platform::localizedString(QStringLiteral("Movies"));
    case CVBookmarkItemType: return platform::localizedString(QStringLiteral("Bookmarks"));
    case CVWebPageItemType: return platform::localizedString(QStringLiteral("Web Pages"));
    default: return QString();
    }
}

QString CVItemTypeGroup::defaultIconImageName() const
{
    switch (itemType()) {
    case CVNoteItemType: return QStringLiteral("SmartNotesGroup");
    case CVDocumentItemType: return QStringLiteral("SmartDocumentsGroup");
    case CVImageItemType: return QStringLiteral("SmartImagesGroup");
    case CVSoundItemType: return QStringLiteral("SmartSoundsGroup");
    case CVMovieItemType: return QStringLiteral("SmartMoviesGroup");
    case CVBookmarkItemType: return QStringLiteral("SmartBookmarksGroup");
    case CVWebPageItemType: return QStringLiteral("SmartWebPagesGroup");
    default: return QString();
    }
}

int CVItemTypeGroup::groupOrder() const
{
    return 400 + itemType();
}

bool CVItemTypeGroup::canEditName() const
{
    return false;
}

bool CVItemTypeGroup::canEditIconImage() const
{
    return false;
}

bool CVItemTypeGroup::canAcceptNewItems() const
{
    return false;
}

void CVItemTypeGroup::updateItems(const QList<CVItem*>& items)
{
    const int type = itemType();
    const LibraryPlaces places = libraryPlaces();
    applyComputedMembers(items, [&](CVItem* item) { return item->itemType() == type && places.isInLibraryGroup(item); });
}

int CVItemTypeGroup::itemType() const
{
    return managedValueForKey(QStringLiteral("itemType")).toInt();
}

void CVItemTypeGroup::setItemType(int itemType)
{
    setManagedValueForKey(itemType, QStringLiteral("itemType"));
    const QString identifier = CVItemTypeGroupIdentifierForItemType(itemType);
    if (!identifier.isNull())
        setIdentifier(identifier);
}

const platform::KeyValueAccessors* CVItemTypeGroup::accessors() const
{
    static const platform::Accessors<CVItemTypeGroup> table =
        platform::Accessors<CVItemTypeGroup>(CVItemGroup::accessors())
            .property(QStringLiteral("itemType"), &CVItemTypeGroup::itemType, &CVItemTypeGroup::setItemType);
    return &table;
}
