/*
 * Lists the groups a drag can be dropped on and refreshes that list when the favorites change.
 * arrangedObjects chooses between two sources by a user default: the library group plus the stored
 * favorites, or the library's own groups, filtered and sorted. The list is worked out anew at each
 * call, so a reload picks up changes to the default as well as to the data.
 */
#include "shelf/CVShelfDragGroupsController.h"

#include "model/CVGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"

using namespace platform;

CVShelfDragGroupsController::CVShelfDragGroupsController(QObject* parent) : CVShelfGroupsController(parent) {}

void CVShelfDragGroupsController::registerNotifications()
{
    // The base call goes first because it removes the observers already registered for this
    // object; added before it, the favorites observer would be lost.
    CVShelfGroupsController::registerNotifications();
    NotificationCenter::defaultCenter().addObserver(this, CVLibrary::CVLibraryFavoritesDidChangeNotification, nullptr,
                                                    [this](const Notification&) { reload(); });
}

QList<CVGroup*> CVShelfDragGroupsController::arrangedObjects() const
{
    CVLibrary* library = this->library();
    if (!library)
        return {};
    if (UserDefaults::standardUserDefaults().boolForKey(ShelfShowFavoritesWhenDraggingKey)) {
        // The library group leads the list without a canAcceptNewItems check, and being there
        // already it also makes contains() drop a favorite that points to it.
        QList<CVGroup*> groups = { library->libraryGroup() };
        ManagedObjectContext* context = CVLibraryManager::sharedManager().managedObjectContext();
        if (!context)
            return groups;
        FetchRequest request(QStringLiteral("Favorite"), Predicate::withFormat(QStringLiteral("favoriteType == %@"), 1));
        request.setSortDescriptors({ SortDescriptor(QStringLiteral("sortOrder"), true) });
        // A failed fetch lists the library group alone.
        for (ManagedObject* favorite : context->executeFetchRequest(request))
            if (auto* group = dynamic_cast<CVGroup*>(toObject(favorite->valueForKey(QStringLiteral("group"))));
                group && group->canAcceptNewItems() && !groups.contains(group))
                groups.append(group);
        return groups;
    }
    QList<CVGroup*> groups;
    for (CVGroup* group : library->groups()) {
        const int type = group->groupType();
        if (group->canAcceptNewItems() && type != CVRecentImportsGroupType && type != CVItemTypeGroupType
            && type != CVTrashFolderGroupType)
            groups.append(group);
    }
    sortGroups(groups);
    return groups;
}
