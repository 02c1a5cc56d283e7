/*
 * Builds and maintains the group that records one import. A factory inserts the group, sets its
 * data type, adds the items and hangs it under the library's recent imports; the insert hook
 * stamps the date. The display name is computed on each call from the stored type, the current
 * item count and the date, so it follows later removals. Both item removal overrides end in the
 * same check, which deletes the group once it is empty.
 */
#include "model/CVImportGroup.h"

#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVRecentImportsGroup.h"
#include "platform/core/Accessors.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/DateExtensions.h"
#include "util/StringExtensions.h"

namespace {
// Shared by the getter, the setter and the accessor table, so that all three address the same
// stored attribute.
const QString DataTypeKey = QStringLiteral("dataType");
}

CVImportGroup::CVImportGroup() = default;
CVImportGroup::~CVImportGroup() = default;

// Returns null when there is no context or the inserted object is not a CVImportGroup. A missing
// library or recent imports group is no failure: the group is still returned, only without being
// listed there.
CVImportGroup* CVImportGroup::importGroupWithDataType(int dataType, const QList<CVItem*>& items)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    if (!context)
        return nullptr;
    auto* group = dynamic_cast<CVImportGroup*>(context->insertNewObjectForEntityForName(QStringLiteral("ImportGroup")));
    if (!group)
        return nullptr;
    group->setDataType(dataType);
    group->addItems(items);
    if (CVLibrary* library = manager.library())
        if (CVRecentImportsGroup* recent = library->recentImportsGroup())
            recent->addImportGroupsObject(group);
    return group;
}

int CVImportGroup::dataTypeForItemType(int itemType)
{
    switch (itemType) {
    case CVNoteItemType: return NoteDataType;
    case CVDocumentItemType: return DocumentDataType;
    case CVImageItemType: return ImageDataType;
    case CVSoundItemType: return SoundDataType;
    case CVMovieItemType: return MovieDataType;
    case CVBookmarkItemType: return BookmarkDataType;
    // Web pages have no noun of their own; they are captured web archives.
    case CVWebPageItemType: return WebArchiveDataType;
    // 0 matches no DataType, so dataTypeString() falls to its default and the group is named with
    // the neutral "item" or "items".
    default: return 0;
    }
}

CVImportGroup* CVImportGroup::importGroupWithItemType(int itemType, const QList<CVItem*>& items)
{
    return importGroupWithDataType(dataTypeForItemType(itemType), items);
}

void CVImportGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVImportGroupType);
    // The only place in this class that writes the date; there is no setter. name() compares it
    // with the clock later on.
    setPrimitiveValueForKey(platform::Clock::current().now(), QStringLiteral("importDate"));
}

// A group third in the list has position 2 and gets 302. Without an owner, or when the owner does
// not list it, indexOf's -1 is raised to 0 and the result is 300, the same as for the first group.
int CVImportGroup::groupOrder() const
{
    const CVRecentImportsGroup* owner = recentImportsGroup();
    // The const_cast only matches the list's element type for the search; the group is not
    // changed.
    const qsizetype position = owner ? owner->orderedImportGroups().indexOf(const_cast<CVImportGroup*>(this)) : -1;
    return 300 + int(qMax<qsizetype>(position, 0));
}

// The name is computed and has no stored text to edit. Items come in through
// importGroupWithDataType(), which calls addItems() itself.
bool CVImportGroup::canEditName() const { return false; }
bool CVImportGroup::canEditIconImage() const { return false; }
bool CVImportGroup::canAcceptNewItems() const { return false; }
bool CVImportGroup::canRemove() const { return true; }

QString CVImportGroup::defaultIconImageName() const
{
    return QStringLiteral("ImportGroup");
}

QString CVImportGroup::dataTypeString() const
{
    // Both forms are written out whole because each literal is also the key for its translation; a
    // plural built by adding an "s" would fail for "files automatically imported".
    QString singular, plural;
    switch (dataType()) {
    case FileDataType: singular = QStringLiteral("file"), plural = QStringLiteral("files"); break;
    case NoteDataType: singular = QStringLiteral("note"), plural = QStringLiteral("notes"); break;
    case DocumentDataType: singular = QStringLiteral("document"), plural = QStringLiteral("documents"); break;
    case ImageDataType: singular = QStringLiteral("image"), plural = QStringLiteral("images"); break;
    case WebArchiveDataType: singular = QStringLiteral("web archive"), plural = QStringLiteral("web archives"); break;
    case BookmarkDataType: singular = QStringLiteral("bookmark"), plural = QStringLiteral("bookmarks"); break;
    case MovieDataType: singular = QStringLiteral("movie"), plural = QStringLiteral("movies"); break;
    case SoundDataType: singular = QStringLiteral("sound"), plural = QStringLiteral("sounds"); break;
    case MailMessageDataType: singular = QStringLiteral("mail message"), plural = QStringLiteral("mail messages"); break;
    case EventDataType: singular = QStringLiteral("event"), plural = QStringLiteral("events"); break;
    case WebPDFDataType: singular = QStringLiteral("web PDF"), plural = QStringLiteral("web PDFs"); break;
    case DownloadedFileDataType: singular = QStringLiteral("downloaded file"), plural = QStringLiteral("downloaded files"); break;
    case AutomaticallyImportedFileDataType:
        singular = QStringLiteral("file automatically imported"), plural = QStringLiteral("files automatically imported");
        break;
    default: singular = QStringLiteral("item"), plural = QStringLiteral("items"); break;
    }
    // The count is taken now, not at import time: a group of three files that loses one is
    // described with a count of 2.
    return HSExtensions::stringWithQuantity(countOfItems(), platform::localizedString(singular), platform::localizedString(plural));
}

QString CVImportGroup::name() const
{
    using Style = platform::Dates::Style;
    const QDateTime date = importDate();
    // Read once, so that the today and yesterday tests judge the same instant even if midnight
    // passes between them.
    const QDateTime now = platform::Clock::current().now();
    // Style::None for the date part leaves the time alone; the last branch below swaps the two
    // styles to get the date alone.
    const QString time = platform::Dates::format(date, Style::None, Style::Short);
    QString when;
    if (HSExtensions::isToday(date, now))
        when = platform::formatString(platform::localizedString(QStringLiteral("today at %@")), time);
    else if (HSExtensions::isYesterday(date, now))
        when = platform::formatString(platform::localizedString(QStringLiteral("yesterday at %@")), time);
    else
        when = platform::formatString(platform::localizedString(QStringLiteral("on %@ at %@")),
                                      platform::Dates::format(date, Style::Short, Style::None), time);
    return platform::formatString(QStringLiteral("%@ %@"), dataTypeString(), when);
}

int CVImportGroup::dataType() const
{
    return managedValueForKey(DataTypeKey).toInt();
}

void CVImportGroup::setDataType(int dataType)
{
    setManagedValueForKey(dataType, DataTypeKey);
}

QDateTime CVImportGroup::importDate() const
{
    return managedValueForKey(QStringLiteral("importDate")).toDateTime();
}

// Null when the group hangs under no recent imports group; groupOrder() and removeWhenEmpty() both
// allow for that.
CVRecentImportsGroup* CVImportGroup::recentImportsGroup() const
{
    return dynamic_cast<CVRecentImportsGroup*>(objectForKey(QStringLiteral("recentImportsGroup")));
}

// The base removal runs first because removeWhenEmpty() looks at the count that is left. The group
// may be deleted when this returns, so a caller must not go on using it as a live group.
void CVImportGroup::removeItemsObject(CVItem* item)
{
    CVItemGroup::removeItemsObject(item);
    removeWhenEmpty();
}

void CVImportGroup::removeItems(const QList<CVItem*>& items)
{
    CVItemGroup::removeItems(items);
    removeWhenEmpty();
}

// Does nothing while items remain. A group already marked deleted returns early too, so that items
// taken out in the course of its deletion do not start a second one.
void CVImportGroup::removeWhenEmpty()
{
    if (countOfItems() > 0 || isDeleted())
        return;
    if (CVRecentImportsGroup* owner = recentImportsGroup())
        owner->removeImportGroupsObject(this); // deletes a saved group
    // Asked again because leaving the owner may already have deleted the group. What still gets
    // here is a group without an owner or one the owner only let go of.
    if (platform::ManagedObjectContext* context = managedObjectContext(); context && !isDeleted())
        context->deleteObject(this);
}

const platform::KeyValueAccessors* CVImportGroup::accessors() const
{
    // Built on the first call and kept for the life of the program. It starts from the base
    // class's table, so the inherited keys stay reachable; dataTypeString is given no setter and
    // can only be read by key.
    static const platform::Accessors<CVImportGroup> table =
        platform::Accessors<CVImportGroup>(CVItemGroup::accessors())
            .property(DataTypeKey, &CVImportGroup::dataType, &CVImportGroup::setDataType)
            .property(QStringLiteral("dataTypeString"), &CVImportGroup::dataTypeString);
    return &table;
}
