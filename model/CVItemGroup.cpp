/*
 * Manages which items belong to a group and what follows from a change. Items added to a plain
 * group also receive tags gathered from the group and the folders above it. Computed results take
 * another path: pending changes are announced first, then the matched items are added and the
 * failed ones removed, and these changes go out in a second notice while a global pointer names
 * the group. That pointer and the undo registration are put back even when an exception passes
 * through.
 */
#include "model/CVItemGroup.h"

#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "model/CVTag.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/store/ManagedObjectContext.h"

CVItemGroup::CVItemGroup() = default;
CVItemGroup::~CVItemGroup() = default;

void CVItemGroup::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVItemGroupType);
}

bool CVItemGroup::canNestInFolder() const
{
    const int type = groupType();
    return type == CVItemGroupType || type == CVSmartGroupType;
}

bool CVItemGroup::canCopyGroupLink() const
{
    return canNestInFolder();
}

CVFolder* CVItemGroup::parent() const
{
    return dynamic_cast<CVFolder*>(objectForKey(QStringLiteral("parent")));
}

void CVItemGroup::setParent(CVFolder* folder)
{
    setManagedValueForKey(platform::fromObject(folder), QStringLiteral("parent"));
}

void CVItemGroup::addItemsObject(CVItem* item)
{
    if (item)
        addItems({item});
}

// Membership comes first, then the tags. A plain group tagged "a,b" inside a folder tagged "c"
// that tags its subfolders gives the items a, b and c.
void CVItemGroup::addItems(const QList<CVItem*>& items)
{
    CVGroup::addItems(items);
    if (items.isEmpty() || groupType() != CVItemGroupType)
        return;
    QStringList names = tagsString().isEmpty() ? QStringList() : tagsString().split(QLatin1Char(','));
    QSet<const CVFolder*> visited;
    // The climb ends below the root folder, whose own tags are not used. A folder that does not
    // tag its subfolders adds nothing but does not stop the climb, and the visited set ends it
    // should the parents form a loop.
    for (const CVFolder* ancestor = parent(); ancestor && !visited.contains(ancestor)
                                              && ancestor->groupType() != CVRootFolderGroupType;
         ancestor = ancestor->parent()) {
        visited.insert(ancestor);
        if (ancestor->autoTagSubfolders() && !ancestor->tagsString().isEmpty())
            names += ancestor->tagsString().split(QLatin1Char(','));
    }
    CVTag::addTagsWithNamesToItems(names, items, managedObjectContext());
}

bool CVItemGroup::LibraryPlaces::isInLibraryGroup(CVItem* item) const
{
    return libraryItems.contains(item);
}

bool CVItemGroup::LibraryPlaces::isInTrash(CVItem* item) const
{
    CVFolder* folder = item->folder();
    return folder && trashFolders.contains(folder);
}

// A snapshot taken with two fetches, so that judging many items afterwards costs only set lookups.
// It does not follow later moves. Without a context, a library group or a trash folder the
// matching set stays empty and its test answers false.
CVItemGroup::LibraryPlaces CVItemGroup::libraryPlaces() const
{
    LibraryPlaces places;
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return places;
    const auto first = [context](const QString& entity) -> platform::ManagedObject* {
        platform::FetchRequest request(entity);
        request.setFetchLimit(1);
        const QList<platform::ManagedObject*> found = context->executeFetchRequest(request);
        return found.isEmpty() ? nullptr : found.first();
    };
    if (auto* libraryGroup = dynamic_cast<CVItemGroup*>(first(QStringLiteral("LibraryGroup")))) {
        const QList<CVItem*> members = libraryGroup->items();
        places.libraryItems = QSet<CVItem*>(members.begin(), members.end());
    }
    if (auto* trash = dynamic_cast<CVFolder*>(first(QStringLiteral("TrashFolder")))) {
        places.trashFolders.insert(trash);
        for (CVFolder* folder : trash->allSubfolders())
            places.trashFolders.insert(folder);
    }
    return places;
}

namespace {
// Main thread only, like every change of the main context.
CVItemGroup* g_announcingComputedMembers = nullptr;
} // namespace

CVItemGroup* CVItemGroup::groupAnnouncingComputedMembers()
{
    return g_announcingComputedMembers;
}

void CVItemGroup::applyAndAnnounceComputedMembers(const QList<CVItem*>& matched, const QList<CVItem*>& failed)
{
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context) {
        applyComputedMembers(matched, failed);
        return;
    }
    // Changes made earlier get their own notice here. Left pending, they would share the notice
    // below with the new members, and observers that skip that notice would miss them.
    context->processPendingChanges();
    platform::UndoManager* undo = context->undoManager();
    if (undo)
        undo->disableUndoRegistration();
    // The previous value is kept rather than assumed null, so a nested call gives the outer group
    // back its place.
    CVItemGroup* const outer = g_announcingComputedMembers;
    const auto restore = [&] {
        g_announcingComputedMembers = outer;
        if (undo)
            undo->enableUndoRegistration();
    };
    try {
        applyComputedMembers(matched, failed);
        // Set only after the members have changed, so it covers the change notice alone and not
        // the will-update notification posted while applying.
        g_announcingComputedMembers = this;
        context->processPendingChanges();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// The notification goes out before either list is applied, so its observers still see the old
// members.
void CVItemGroup::applyComputedMembers(const QList<CVItem*>& matched, const QList<CVItem*>& failed)
{
    QVariantList inserted;
    QVariantList deleted;
    for (CVItem* item : matched)
        inserted << platform::fromObject(item);
    for (CVItem* item : failed)
        deleted << platform::fromObject(item);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVGroupWillUpdateItemsNotification, this,
        {{platform::ManagedObjectContext::InsertedObjectsKey, inserted}, {platform::ManagedObjectContext::DeletedObjectsKey, deleted}});
    addItems(matched);
    removeItems(failed);
}
