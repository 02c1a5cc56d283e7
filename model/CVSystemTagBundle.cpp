/*
 * Keeps the members of a rule-driven tag bundle in step with the groups of its library. A save of
 * the main context reaches contextDidSave, which picks out the touched groups; updateGroupsWithIDs
 * queues a background check of their IDs, and the verdicts return through
 * bundleUpdateOperationDidMatchGroups. groupMatchesRule decides membership both for that operation
 * and for the direct pass that updateAllGroups makes in other contexts. Observation begins when
 * the bundle is inserted or fetched and ends when it turns into a fault or is destroyed.
 */
#include "model/CVSystemTagBundle.h"

#include "model/CVFolder.h"
#include "model/CVItemGroup.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVSystemTagBundleUpdateOperation.h"
#include "platform/core/MainThread.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"

CVSystemTagBundle::CVSystemTagBundle() = default;

CVSystemTagBundle::~CVSystemTagBundle()
{
    // The registered closure captures this, so it has to be gone before the object is.
    stopObserving();
    if (m_operationQueue) {
        // The manager was given a raw pointer to the queue, so it must drop that pointer before
        // the member is destroyed.
        CVLibraryManager::sharedManager().removeOperationQueue(m_operationQueue.get());
        m_operationQueue->cancelAllOperations();
    }
}

void CVSystemTagBundle::awakeFromInsert()
{
    CVTagBundle::awakeFromInsert();
    // Done on insert only; awakeFromFetch leaves the group type as it was stored.
    storeGroupType(CVSystemTagBundleGroupType);
    startObserving();
}

void CVSystemTagBundle::awakeFromFetch()
{
    CVTagBundle::awakeFromFetch();
    startObserving();
}

void CVSystemTagBundle::didTurnIntoFault()
{
    stopObserving();
    if (m_operationQueue) {
        CVLibraryManager::sharedManager().removeOperationQueue(m_operationQueue.get());
        m_operationQueue->cancelAllOperations();
        // With the pointer cleared, a bundle that is fetched again makes and registers a fresh
        // queue on its next update.
        m_operationQueue.reset();
    }
    CVTagBundle::didTurnIntoFault();
}

void CVSystemTagBundle::startObserving()
{
    // Without the flag a second call would register twice and each save would be handled twice.
    // Bundles outside the main context stay silent, so copies of the bundle in background contexts
    // start no checks of their own.
    if (m_observing || !isMainContextGroup())
        return;
    m_observing = true;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::ManagedObjectContext::DidSaveNotification, managedObjectContext(),
        [this](const platform::Notification& notification) { contextDidSave(notification); });
}

void CVSystemTagBundle::stopObserving()
{
    // Both didTurnIntoFault and the destructor come through here; the second call finds the flag
    // down and returns.
    if (!m_observing)
        return;
    m_observing = false;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void CVSystemTagBundle::contextDidSave(const platform::Notification& notification)
{
    // The groups the save inserted or changed may have to join or leave (a tag that gained or lost its
    // items is changed with them).
    // A save after a large computed result holds many items: they are passed over by their entity, which
    // costs far less than asking each object's class.
    platform::ManagedObjectContext* context = managedObjectContext();
    // If the coordinator or the entity cannot be had, itemEntity stays null and the shortcut below
    // is off. The result is the same, as items then fail the cast to CVGroup instead.
    platform::PersistentStoreCoordinator* coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    const platform::EntityDescription* itemEntity =
        coordinator ? coordinator->managedObjectModel().entityNamed(QStringLiteral("Item")) : nullptr;
    QList<platform::ManagedObjectID> ids;
    for (const QString& key : {platform::ManagedObjectContext::InsertedObjectsKey, platform::ManagedObjectContext::UpdatedObjectsKey})
        for (const QVariant& value : notification.userInfo.value(key).toList()) {
            // A context's notices hold its managed objects only.
            auto* object = static_cast<platform::ManagedObject*>(platform::toObject(value));
            if (!object || (itemEntity && object->entity() && object->entity()->isKindOfEntity(itemEntity)))
                continue;
            // The cast drops saved objects that are no groups. A deleted group is left out because
            // there is no membership left to judge.
            if (auto* group = dynamic_cast<CVGroup*>(object); group && !group->isDeleted())
                ids << group->objectID();
        }
    updateGroupsWithIDs(ids);
}

void CVSystemTagBundle::updateGroupsWithIDs(const QList<platform::ManagedObjectID>& groupIDs)
{
    // A temporary ID belongs to an object that has not been saved, and the operation, which
    // fetches by ID in its own context, could not find it there. It would then be counted as
    // failed.
    QList<platform::ManagedObjectID> saved;
    for (const platform::ManagedObjectID& id : groupIDs)
        if (!id.isTemporaryID())
            saved << id;
    if (saved.isEmpty())
        return;
    // Made on first need, so a bundle with nothing to check has no queue and operationQueue()
    // returns null.
    if (!m_operationQueue) {
        m_operationQueue = std::make_unique<platform::OperationQueue>(QStringLiteral("system tag bundle"));
        // One operation at a time: the checks of successive saves run in the order they were
        // queued and do not overtake one another.
        m_operationQueue->setMaxConcurrentOperationCount(1);
        CVLibraryManager::sharedManager().addOperationQueue(m_operationQueue.get());
    }
    // The type and the ID are read here and passed as plain values, because the operation works on
    // another thread and must not touch this managed object.
    m_operationQueue->addOperation(CVSystemTagBundleUpdateOperation::operationWithGroupIDs(saved, systemTagType(), objectID()));
}

void CVSystemTagBundle::bundleUpdateOperationDidMatchGroups(const QList<CVGroup*>& matched, const QList<CVGroup*>& failed)
{
    // The lists are verdicts, not differences: matched can hold groups that are members already,
    // and failed can hold groups that never were. addTags and removeTags therefore have to accept
    // both.
    addTags(matched);
    removeTags(failed);
}

bool CVSystemTagBundle::canDeleteForSync() const
{
    return false;
}

QString CVSystemTagBundle::name() const
{
    // The name is worked out from the type at each call and not stored, so it follows the current
    // localisation.
    switch (systemTagType()) {
    case CVUnfiledTagsSystemTagType: return platform::localizedString(QStringLiteral("Tags"));
    case CVLibrarySystemTagType: return platform::localizedString(QStringLiteral("Library"));
    case CVImportsSystemTagType: return platform::localizedString(QStringLiteral("Imports"));
    case CVKindSystemTagType: return platform::localizedString(QStringLiteral("Kinds"));
    case CVGroupsSystemTagType: return platform::localizedString(QStringLiteral("Groups"));
    case CVLabelsSystemTagType: return platform::localizedString(QStringLiteral("Labels"));
    case CVRatingsSystemTagType: return platform::localizedString(QStringLiteral("Ratings"));
    default: return QString();
    }
}

int CVSystemTagBundle::groupOrder() const
{
    switch (systemTagType()) {
    // One less than the base value, so this bundle keeps its place right beside the ordinary
    // bundles if that value changes. The other types use fixed values from 100 to 700.
    case CVUnfiledTagsSystemTagType: return CVTagBundle::groupOrder() - 1;
    case CVLibrarySystemTagType: return 100;
    case CVImportsSystemTagType: return 200;
    case CVKindSystemTagType: return 400;
    case CVGroupsSystemTagType: return 500;
    case CVLabelsSystemTagType: return 600;
    case CVRatingsSystemTagType: return 700;
    default: return 100;
    }
}

bool CVSystemTagBundle::canEditName() const
{
    return false;
}

bool CVSystemTagBundle::canRemove() const
{
    // The bundle of unfiled tags is the exception twice over: it is the one that cannot be removed
    // and, in canDragGroup, the one that can be dragged.
    return systemTagType() != CVUnfiledTagsSystemTagType;
}

bool CVSystemTagBundle::canDragGroup() const
{
    return systemTagType() == CVUnfiledTagsSystemTagType;
}

QList<CVGroup*> CVSystemTagBundle::filteredTags() const
{
    const bool showTrashTags = platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("ShowTrashTags"));
    QList<CVGroup*> result;
    // The setting chooses which count must be above zero. A group with 3 items in total and 0
    // outside the trash is listed while "ShowTrashTags" is on and left out while it is off.
    for (CVGroup* group : tags())
        if ((showTrashTags ? group->totalNumberOfItems() : group->countOfNonTrashItems()) > 0)
            result.append(group);
    return result;
}

int CVSystemTagBundle::systemTagType() const
{
    // An unset value reads as 0, which fits no case in this class: the name is empty and the rule
    // matches no group.
    return managedValueForKey(QStringLiteral("systemTagType")).toInt();
}

void CVSystemTagBundle::setSystemTagType(int systemTagType)
{
    setManagedValueForKey(systemTagType, QStringLiteral("systemTagType"));
}

bool CVSystemTagBundle::hidden() const
{
    return managedValueForKey(QStringLiteral("hidden")).toBool();
}

void CVSystemTagBundle::setHidden(bool hidden)
{
    // Returning early keeps an unchanged flag from marking the object as modified and from posting
    // a notification.
    if (hidden == this->hidden())
        return;
    setManagedValueForKey(hidden, QStringLiteral("hidden"));
    platform::NotificationCenter::defaultCenter().postNotificationName(CVSystemTagBundleDidUpdateVisibilityNotification, this);
}

bool CVSystemTagBundle::groupMatchesRule(int systemTagType, const CVGroup* group, const CVGroup* rootFolder)
{
    // The function is static and takes the type as an argument so that the operation can judge
    // groups without having the bundle itself.
    const int type = group->groupType();
    switch (systemTagType) {
    case CVUnfiledTagsSystemTagType: {
        if (type != CVTagGroupType && type != CVUntaggedGroupType)
            return false;
        const CVTagBundle* bundle = group->tagBundle();
        const auto* system = dynamic_cast<const CVSystemTagBundle*>(bundle);
        // A tag already in the unfiled bundle has to count as unfiled too. With the first half
        // alone, a tag that joined would have a bundle at the next check, fail the rule and be
        // thrown out again.
        const bool unfiled = !bundle || (system && system->systemTagType() == CVUnfiledTagsSystemTagType);
        return unfiled && group->countOfItems() > 0;
    }
    case CVLibrarySystemTagType: return type == CVLibraryGroupType;
    case CVImportsSystemTagType: return type == CVImportGroupType;
    case CVKindSystemTagType: return type == CVItemTypeGroupType;
    case CVGroupsSystemTagType: {
        if (type != CVItemGroupType && type != CVSmartGroupType && type != CVFolderGroupType && type != CVTrashFolderGroupType)
            return false;
        // Stays null for a group that is neither a CVFolder nor a CVItemGroup, which then counts
        // as top-level.
        const CVGroup* parent = nullptr;
        if (const auto* folder = dynamic_cast<const CVFolder*>(group))
            parent = folder->parent();
        else if (const auto* itemGroup = dynamic_cast<const CVItemGroup*>(group))
            parent = itemGroup->parent();
        // This compares pointers, so group and rootFolder must come from the same context. A
        // folder directly under the root matches, and one inside that folder does not. With a null
        // rootFolder, only groups without a parent match.
        return !parent || parent == rootFolder;
    }
    case CVLabelsSystemTagType: return type == CVLabelGroupType;
    case CVRatingsSystemTagType: return type == CVRatingGroupType;
    default: return false;
    }
}

void CVSystemTagBundle::updateAllGroups()
{
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    if (isMainContextGroup()) {
        // For the main context just the IDs are fetched here; loading and judging the groups is
        // left to the background operation.
        QList<platform::ManagedObjectID> ids = context->executeFetchRequestForObjectIDs(platform::FetchRequest(QStringLiteral("Group")));
        updateGroupsWithIDs(ids);
        return;
    }
    const QList<platform::ManagedObject*> all = context->executeFetchRequest(platform::FetchRequest(QStringLiteral("Group")));
    // The root folder is searched for before any group is judged, because the rule for top-level
    // groups needs it and the fetch has no defined order.
    const CVGroup* rootFolder = nullptr;
    for (platform::ManagedObject* object : all)
        if (auto* group = dynamic_cast<CVGroup*>(object); group && group->groupType() == CVRootFolderGroupType) {
            rootFolder = group;
            break;
        }
    QList<CVGroup*> matched;
    QList<CVGroup*> failed;
    for (platform::ManagedObject* object : all) {
        auto* group = dynamic_cast<CVGroup*>(object);
        if (!group || group->isDeleted())
            continue;
        (groupMatchesRule(group, rootFolder) ? matched : failed).append(group);
    }
    addTags(matched);
    removeTags(failed);
}

const platform::KeyValueAccessors* CVSystemTagBundle::accessors() const
{
    // One table serves all instances. It starts from the base class's accessors, so inherited keys
    // remain reachable beside the two added here.
    static const platform::Accessors<CVSystemTagBundle> table =
        platform::Accessors<CVSystemTagBundle>(CVTagBundle::accessors())
            .property(QStringLiteral("systemTagType"), &CVSystemTagBundle::systemTagType, &CVSystemTagBundle::setSystemTagType)
            .property(QStringLiteral("hidden"), &CVSystemTagBundle::hidden, &CVSystemTagBundle::setHidden);
    return &table;
}
