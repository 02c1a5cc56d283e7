/*
 * Presents one item type as a computed group, deriving its identifier, title, icon, sort order,
 * member predicate and drop rule from the stored type. The predicate compares types only. The
 * candidate methods pick the items whose membership a change may have altered, by comparing
 * committed values with current ones, so they are useful only while that change is unsaved.
 * Setting the type also stores the matching identifier, and a real change of the hidden flag posts
 * a notification.
 */
#include "model/CVItemTypeGroup.h"

#include "model/CVLibraryConstants.h"
#include "model/CVFolder.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/data/FileTypes.h"

CVItemTypeGroup::CVItemTypeGroup() = default;
CVItemTypeGroup::~CVItemTypeGroup() = default;

// Stores the group type only. The item type is set separately through setItemType, which brings
// the identifier with it.
void CVItemTypeGroup::awakeFromInsert()
{
    CVComputedItemGroup::awakeFromInsert();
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

// The type number is the offset, so groups sort among themselves by type: type 6 gives 406.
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

// The placeholder is filled from memberPredicateArguments, so the two must keep the same number
// and order of values.
QString CVItemTypeGroup::memberPredicateFormat() const
{
    return QStringLiteral("itemType == %@");
}

QVariantList CVItemTypeGroup::memberPredicateArguments() const
{
    return {itemType()};
}

namespace {

// The committed value of a to-one relationship as an object of the same context.
CVFolder* committedFolder(platform::ManagedObject* object, const QString& key)
{
    // The committed value may arrive as the object itself or only as its ID, so both forms are
    // tried. A value that is neither, or an object that is not a folder, gives null.
    const QVariant value = object->committedValuesForKeys({key}).value(key);
    if (platform::Object* committed = platform::toObject(value))
        return dynamic_cast<CVFolder*>(committed);
    // The ID is looked up in the object's own context, so the result can be compared by pointer
    // with the current folder.
    if (value.canConvert<platform::ManagedObjectID>() && object->managedObjectContext()) {
        const auto id = value.value<platform::ManagedObjectID>();
        return dynamic_cast<CVFolder*>(object->managedObjectContext()->objectWithID(id));
    }
    return nullptr;
}

// No folder counts as outside the trash, so filing an unfiled item in an ordinary folder is no
// crossing.
bool inTrash(const CVFolder* folder)
{
    return folder && folder->isTrashFolder();
}

} // namespace

bool CVItemTypeGroup::isCandidate(CVItem* item) const
{
    // This must come before the comparison of types. When a note becomes a document, the notes
    // group no longer matches its current type, yet has to be told to let it go.
    if (item->hasChangedValueForKey(QStringLiteral("itemType")))
        return true;
    // An item of another type was no member and is none now, wherever it was filed: only the group of
    // its own type looks at its folder.
    if (item->itemType() != itemType())
        return false;
    // Most changes an item sees (its groups, after a group applied a check) touch neither key.
    if (!item->hasChangedValueForKey(QStringLiteral("folder")))
        return false;
    CVFolder* before = committedFolder(item, QStringLiteral("folder"));
    CVFolder* now = item->folder();
    // Only crossing the trash boundary counts: between two ordinary folders both sides are false
    // and the item is skipped, while a move from an ordinary folder to the trash gives false
    // against true.
    return before != now && inTrash(before) != inTrash(now);
}

// Moving a folder changes its own parent key, not the folder key of the items in it, so
// isCandidate would miss them. They are gathered here whatever their type; the set keeps each one
// once.
void CVItemTypeGroup::collectOtherCandidates(platform::ManagedObject* object, QSet<CVItem*>& candidates) const
{
    auto* folder = dynamic_cast<CVFolder*>(object);
    if (!folder)
        return;
    if (!folder->hasChangedValueForKey(QStringLiteral("parent")))
        return;
    CVFolder* before = committedFolder(folder, QStringLiteral("parent"));
    CVFolder* now = folder->parent();
    if (before == now || inTrash(before) == inTrash(now))
        return;
    for (CVItem* item : folder->allItemsInFolders())
        candidates.insert(item);
}

int CVItemTypeGroup::itemType() const
{
    return managedValueForKey(QStringLiteral("itemType")).toInt();
}

// A type that has no identifier leaves the stored identifier as it was.
void CVItemTypeGroup::setItemType(int itemType)
{
    setManagedValueForKey(itemType, QStringLiteral("itemType"));
    const QString identifier = CVItemTypeGroupIdentifierForItemType(itemType);
    if (!identifier.isNull())
        setIdentifier(identifier);
}

// One unacceptable item, or a null entry, refuses the whole drop.
int CVItemTypeGroup::dragOperationForItems(const QList<CVItem*>& items) const
{
    const int type = itemType();
    const auto documentOrWebPage = [](int code) { return code == CVDocumentItemType || code == CVWebPageItemType; };
    for (CVItem* item : items) {
        if (!item)
            return CVGroupPasteboard::None;
        bool acceptable;
        // Only a document dropped on web pages, or the reverse, gets the PDF test: a document
        // "a.pdf" passes there and "a.txt" does not. A note dropped on documents takes the other
        // branch and fails on its type.
        if (item->itemType() != type && documentOrWebPage(item->itemType()) && documentOrWebPage(type))
            acceptable = platform::FileTypes::conformsTo(
                platform::FileTypes::identifierForFile(item->absoluteFilename()), platform::FileTypes::Pdf);
        else
            acceptable = item->folder() && item->itemType() == type;
        if (!acceptable)
            return CVGroupPasteboard::None;
    }
    return CVGroupPasteboard::Move;
}

bool CVItemTypeGroup::hidden() const
{
    return managedValueForKey(QStringLiteral("hidden")).toBool();
}

void CVItemTypeGroup::setHidden(bool hidden)
{
    // Setting the same value again neither touches the object nor notifies observers.
    if (hidden == this->hidden())
        return;
    // Stored before posting, so observers that ask hidden() get the new value.
    setManagedValueForKey(hidden, QStringLiteral("hidden"));
    platform::NotificationCenter::defaultCenter().postNotificationName(CVItemTypeGroupVisibilityDidChangeNotification, this);
}

const platform::KeyValueAccessors* CVItemTypeGroup::accessors() const
{
    // Built once and shared by all instances, on top of the base class's table. Setting a value by
    // key through it runs the setters, with their identifier update and notification.
    static const platform::Accessors<CVItemTypeGroup> table =
        platform::Accessors<CVItemTypeGroup>(CVComputedItemGroup::accessors())
            .property(QStringLiteral("itemType"), &CVItemTypeGroup::itemType, &CVItemTypeGroup::setItemType)
            .property(QStringLiteral("hidden"), &CVItemTypeGroup::hidden, &CVItemTypeGroup::setHidden);
    return &table;
}
