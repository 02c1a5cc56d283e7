/*
 * Keeps the members of a rule-based group in step with its rules and with the items they judge. In
 * the main context, change notices gather possibly affected items in m_itemsToCheck, and the next
 * save sends them for evaluation on the group's own queue; changed rules send all items of the
 * library group instead. A result is applied as a difference from the current members. The rule
 * set also yields the scope of groups and folders, which serves both to filter notices and to
 * build the predicate. Observers and queue must be gone before the object turns into a fault or is
 * destroyed.
 */
#include "model/CVSmartGroup.h"

#include "model/CVFileChangeService.h"
#include "model/CVSmartGroupEvaluationService.h"

#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVSmartGroupUpdateOperation.h"
#include "model/CVTag.h"
#include "model/CVAlertPresenter.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/UndoManager.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"

namespace {
const QString RuleSetKey = QStringLiteral("ruleSet");
const QString ItemsKey = QStringLiteral("items");
const QString GroupsKey = QStringLiteral("groups");
const QString FolderKey = QStringLiteral("folder");
} // namespace

namespace {

// What of a save's notice the smart groups look at: the inserted items, and the saved objects that are
// no items (an updated item is judged from the change notices before the save). A save after a large
// result holds every item that came or went, and every smart group looks through the same lists: they
// are sorted once per notice, the items told apart by their entity, which costs far less than asking
// each object's class.
struct SavedObjects {
    // The notice's lists, kept while they are the ones sorted, so no other list can take their place.
    QVariantList inserted;
    QVariantList updated;
    QList<CVItem*> insertedItems;
    QList<platform::ManagedObject*> others;
};

// Returns a reference to one shared result, which the next different notice overwrites, so a
// caller must use it up while handling its own notice.
const SavedObjects& savedObjectsOf(const platform::Notification& notification, platform::ManagedObjectContext* context)
{
    // Main thread only, like the notices of the main context.
    static SavedObjects last;
    const QVariantList inserted = notification.userInfo.value(platform::ManagedObjectContext::InsertedObjectsKey).toList();
    const QVariantList updated = notification.userInfo.value(platform::ManagedObjectContext::UpdatedObjectsKey).toList();
    // Qt lists share their data when copied, so equal data pointers and sizes mean the same notice
    // seen by another smart group. Two empty lists prove nothing of the kind and are sorted again,
    // at no cost.
    if (inserted.constData() == last.inserted.constData() && inserted.size() == last.inserted.size()
        && updated.constData() == last.updated.constData() && updated.size() == last.updated.size()
        && (!inserted.isEmpty() || !updated.isEmpty()))
        return last;
    last = SavedObjects();
    last.inserted = inserted;
    last.updated = updated;
    platform::PersistentStoreCoordinator* coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    const platform::EntityDescription* itemEntity =
        coordinator ? coordinator->managedObjectModel().entityNamed(QStringLiteral("Item")) : nullptr;
    for (const QVariantList* list : {&inserted, &updated}) {
        const bool isInserted = list == &inserted;
        for (const QVariant& value : *list) {
            // A context's notices hold its managed objects only.
            auto* object = static_cast<platform::ManagedObject*>(platform::toObject(value));
            if (!object)
                continue;
            // Updated items are dropped here by entity alone, without a class check. If the entity
            // cannot be found, or the object has none, the branch below falls back to the cast and
            // sorts items the same way.
            if (itemEntity && object->entity() && object->entity()->isKindOfEntity(itemEntity)) {
                if (!isInserted)
                    continue;
                if (auto* item = dynamic_cast<CVItem*>(object)) {
                    last.insertedItems << item;
                    continue;
                }
            } else if (auto* item = dynamic_cast<CVItem*>(object)) {
                if (isInserted)
                    last.insertedItems << item;
                continue;
            }
            last.others << object;
        }
    }
    return last;
}

} // namespace

CVSmartGroup::CVSmartGroup() = default;

CVSmartGroup::~CVSmartGroup()
{
    // Drops an alert still scheduled by tellRulesRemoved, which is registered under this object.
    platform::MainThread::cancelPendingCalls(this);
    stopObserving();
    if (m_operationQueue) {
        // The library manager holds the bare queue pointer, so it has to let go of it before the
        // member is destroyed.
        CVLibraryManager::sharedManager().removeOperationQueue(m_operationQueue.get());
        m_operationQueue->cancelAllOperations();
    }
}

void CVSmartGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVSmartGroupType);
    // Each new group gets a rule set of its own. Without a context none can be made, which is why
    // the other methods check ruleSet() for null.
    if (platform::ManagedObjectContext* context = managedObjectContext())
        setRuleSet(context->insertNewObjectForEntityForName(QStringLiteral("RuleSet")));
    startObserving();
}

void CVSmartGroup::awakeFromFetch()
{
    CVItemGroup::awakeFromFetch();
    startObserving();
}

void CVSmartGroup::didTurnIntoFault()
{
    // Notices stop first, so none can start a new evaluation while the queue is being taken down.
    // queue() makes a fresh one if the object is used again.
    stopObserving();
    if (m_operationQueue) {
        CVLibraryManager::sharedManager().removeOperationQueue(m_operationQueue.get());
        m_operationQueue->cancelAllOperations();
        // A cancelled evaluation ends without waiting for the main thread, so this wait cannot block a
        // hand-over under way.
        m_operationQueue->waitUntilAllOperationsAreFinished();
        m_operationQueue.reset();
    }
    CVItemGroup::didTurnIntoFault();
}

// Membership follows from the rules alone, so items cannot be put in by hand.
bool CVSmartGroup::canAcceptNewItems() const
{
    return false;
}

platform::ManagedObject* CVSmartGroup::ruleSet() const
{
    return objectForKey(RuleSetKey);
}

void CVSmartGroup::setRuleSet(platform::ManagedObject* ruleSet)
{
    platform::ManagedObject* current = this->ruleSet();
    if (current == ruleSet)
        return;
    // The group owns its rule set: the one being replaced is deleted from the context. The
    // equality test above keeps a repeated set from deleting the rule set still in use.
    if (current && managedObjectContext())
        managedObjectContext()->deleteObject(current);
    setManagedValueForKey(platform::fromObject(ruleSet), RuleSetKey);
}

void CVSmartGroup::startObserving()
{
    // Called from both awake methods; the flag prevents a second registration, which would handle
    // each notice twice. Groups outside the main context never observe.
    if (m_observing || !isMainContextGroup())
        return;
    m_observing = true;
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, platform::ManagedObjectContext::ObjectsDidChangeNotification, managedObjectContext(),
                       [this](const platform::Notification& notification) { objectsDidChange(notification); });
    center.addObserver(this, platform::ManagedObjectContext::DidSaveNotification, managedObjectContext(),
                       [this](const platform::Notification& notification) { contextDidSave(notification); });
}

void CVSmartGroup::stopObserving()
{
    if (!m_observing)
        return;
    m_observing = false;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The set holds bare pointers, and without the change notices deleted items would no longer be
    // taken out of it.
    m_itemsToCheck.clear();
}

// Made on first use, so a group that never evaluates has no queue. It is registered with the
// library manager and must be unregistered wherever it is destroyed, as the destructor and
// didTurnIntoFault do. One operation runs at a time, so two evaluations of the same group do not
// overlap.
platform::OperationQueue* CVSmartGroup::queue()
{
    if (!m_operationQueue) {
        m_operationQueue = std::make_unique<platform::OperationQueue>(QStringLiteral("smart group"));
        m_operationQueue->setMaxConcurrentOperationCount(1);
        CVLibraryManager::sharedManager().addOperationQueue(m_operationQueue.get());
    }
    return m_operationQueue.get();
}

// Evaluates the items of the library group afresh. Running evaluations are cancelled first, even
// when the group or its rules turn out to be deleted, since they work from rules that may no
// longer hold.
void CVSmartGroup::updateItems()
{
    if (m_operationQueue)
        m_operationQueue->cancelAllOperations();
    if (isDeleted() || !ruleSet() || ruleSet()->isDeleted())
        return;
    // Remembers which rules this evaluation stands for; contextDidSave compares against it and
    // does not evaluate again when the same rules are merely saved.
    m_rulesSignature = rulesSignature();
    QList<CVItem*> candidates;
    platform::ManagedObjectContext* context = managedObjectContext();
    if (context) {
        const QList<platform::ManagedObject*> groups = context->executeFetchRequest(platform::FetchRequest(QStringLiteral("LibraryGroup")));
        if (!groups.isEmpty())
            if (auto* libraryGroup = dynamic_cast<CVGroup*>(groups.first()))
                candidates = libraryGroup->items();
    }
    updateCandidates(candidates);
}

// Queues an evaluation of just the given items, without cancelling earlier ones, whose items may
// be different.
void CVSmartGroup::updateCandidates(const QList<CVItem*>& candidates)
{
    QList<platform::ManagedObjectID> ids;
    ids.reserve(candidates.size());
    // The operation finds its items by identifier, so an unsaved item with a temporary one is left
    // out. It comes back as an inserted item in contextDidSave.
    for (CVItem* item : candidates)
        if (item && !item->isDeleted() && !item->objectID().isTemporaryID())
            ids << item->objectID();
    if (ids.isEmpty())
        return;
    if (!isMainContextGroup()) {
        // Groups of other contexts never recompute.
        return;
    }
    // The evaluation is made here from the group's present rules, and the operation receives
    // identifiers in place of object pointers.
    auto operation = CVSmartGroupUpdateOperation::operationForSmartGroup(
        objectID(), ids, CVSmartGroupEvaluationService::shared().evaluationForSmartGroup(*this));
    // A result of many slices is saved once it has all been applied.
    if (ids.size() > CVSmartGroupUpdateOperation::ResultSliceSize)
        operation->holdAutosaveUntilDone(managedObjectContext());
    queue()->addOperation(operation);
}

// Collects the item properties whose change can alter this group's result. Only the first part of
// a key path counts: a rule on "tags.name" adds "tags". Returns false when a rule's key is no
// property of the item entity, or the entity is not to be found; the keys are then incomplete, and
// the caller must treat any change as relevant.
bool CVSmartGroup::keysRead(QSet<QString>& keys) const
{
    // Moving between folders can take an item into or out of a folder scope.
    keys.insert(FolderKey);
    platform::ManagedObject* rules = ruleSet();
    if (!rules)
        return true;
    platform::ManagedObjectContext* context = managedObjectContext();
    platform::PersistentStoreCoordinator* coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    const platform::EntityDescription* item = coordinator ? coordinator->managedObjectModel().entityNamed(QStringLiteral("Item")) : nullptr;
    if (!item)
        return false;
    for (platform::ManagedObject* rule : rules->objectsForKey(QStringLiteral("ruleValues"))) {
        if (rule->isDeleted())
            continue;
        const QString key = rule->valueForKey(QStringLiteral("keyString")).toString().section(u'.', 0, 0);
        if (item->indexOfProperty(key) < 0)
            return false;
        keys.insert(key);
    }
    return true;
}

bool CVSmartGroup::isInScope(CVGroup* group) const
{
    QList<CVGroup*> groups;
    QList<CVFolder*> folders;
    // Asked without the library group as a stand-by, which saves a fetch on each notice. An empty
    // scope means the whole library, so then any library group counts as in scope.
    scopeObjects(groups, folders, false);
    if (groups.isEmpty() && folders.isEmpty())
        return dynamic_cast<CVLibraryGroup*>(group) != nullptr;
    return groups.contains(group) || folders.contains(group);
}

// Only gathers items; nothing is evaluated until the save. A deleted item is taken out again, so
// the set does not keep a pointer to it.
void CVSmartGroup::objectsDidChange(const platform::Notification& notification)
{
    if (isDeleted())
        return;
    const QVariantMap& info = notification.userInfo;
    for (const QVariant& value : info.value(platform::ManagedObjectContext::InsertedObjectsKey).toList())
        if (auto* item = dynamic_cast<CVItem*>(platform::toObject(value)))
            m_itemsToCheck.insert(item);
    for (const QVariant& value : info.value(platform::ManagedObjectContext::DeletedObjectsKey).toList())
        if (auto* item = dynamic_cast<CVItem*>(platform::toObject(value)))
            m_itemsToCheck.remove(item);
    const QVariantList updated = info.value(platform::ManagedObjectContext::UpdatedObjectsKey).toList();
    if (updated.isEmpty())
        return;
    if (CVItemGroup* announcing = CVItemGroup::groupAnnouncingComputedMembers()) {
        // Only another group's members changed: its items matter only when that group is in the scope.
        if (announcing == this || !isInScope(announcing))
            return;
        for (const QVariant& value : updated)
            if (auto* item = dynamic_cast<CVItem*>(platform::toObject(value)); item && !item->isDeleted())
                m_itemsToCheck.insert(item);
        return;
    }
    QList<CVItem*> items;
    QList<platform::ManagedObject*> others;
    for (const QVariant& value : updated) {
        auto* object = dynamic_cast<platform::ManagedObject*>(platform::toObject(value));
        if (auto* item = dynamic_cast<CVItem*>(object))
            items << item;
        else if (object)
            others << object;
    }
    if (items.isEmpty())
        return;
    // A change of groups counts only when a group or folder of the scope changed its members in the
    // same notice: another group taking in or letting go of items (a smart or computed group applying
    // its result) changes nothing this group judges.
    bool scopeChanged = false;
    for (platform::ManagedObject* object : std::as_const(others))
        if (auto* group = dynamic_cast<CVGroup*>(object); group && group != this && isInScope(group)) {
            scopeChanged = true;
            break;
        }
    QSet<QString> keySet;
    const bool byKeys = keysRead(keySet);
    const QStringList keys(keySet.begin(), keySet.end());
    for (CVItem* item : std::as_const(items)) {
        // An item already waiting for the save needs no second look at its changes.
        if (item->isDeleted() || m_itemsToCheck.contains(item))
            continue;
        bool candidate = false;
        // A change of "groups" counts only together with a change in the scope; otherwise the item
        // is still tested against the keys the rules read.
        if (scopeChanged && item->hasChangedValueForKey(GroupsKey)) {
            candidate = true;
        } else if (byKeys) {
            for (const QString& key : keys)
                if (item->hasChangedValueForKey(key)) {
                    candidate = true;
                    break;
                }
        } else {
            // A rule no key tells about: any change but the groups the item is in.
            const QVariantMap changed = item->changedValues();
            // If "groups" is the only change, the size is 1 and the item is passed over; with
            // "groups" and "folder" changed the size is 2 and it becomes a candidate.
            candidate = changed.size() > 1 || (changed.size() == 1 && !changed.contains(GroupsKey));
        }
        if (candidate)
            m_itemsToCheck.insert(item);
    }
}

void CVSmartGroup::contextDidSave(const platform::Notification& notification)
{
    if (isDeleted())
        return;
    platform::ManagedObject* rules = ruleSet();
    // A rule on a deleted label goes with it (rather than turning into a rule on "no label", which
    // would take in every unlabelled item), and the user is told.
    if (rules) {
        for (const QVariant& value : notification.userInfo.value(platform::ManagedObjectContext::DeletedObjectsKey).toList()) {
            auto* object = dynamic_cast<platform::ManagedObject*>(platform::toObject(value));
            if (!object || !object->entity() || object->entity()->name() != QLatin1String("Label"))
                continue;
            // The call takes the group and not a label, so the first deleted label found is enough
            // to deal with them all; the loop ends after it either way.
            if (const int removed = CVSmartGroupEvaluationService::shared().removeRulesWithMissingLabels(*this); removed > 0) {
                tellRulesRemoved(removed);
                updateItems();
                return;
            }
            break;
        }
    }
    // The saved items are those collected from the change notices since the last save, and the
    // inserted ones.
    QSet<CVItem*> candidates;
    // Swapping leaves the member empty, so changes made from here on are gathered for the next
    // save.
    candidates.swap(m_itemsToCheck);
    QSet<QString> keys;
    // When the keys are incomplete, the rules are assumed to read tags, so a renamed tag is not
    // missed.
    const bool readsTags = !keysRead(keys) || keys.contains(QStringLiteral("tags"));
    const SavedObjects& saved = savedObjectsOf(notification, managedObjectContext());
    for (CVItem* item : saved.insertedItems)
        if (!item->isDeleted())
            candidates.insert(item);
    for (platform::ManagedObject* object : saved.others) {
        if (object->isDeleted())
            continue;
        const QString entity = object->entity() ? object->entity()->name() : QString();
        // Three kinds of object can change the rules: the rule set itself, a rule value, and a
        // scope setting, the last two only if they belong to this rule set.
        if (rules && (object == rules || (entity == QLatin1String("RuleValue") && object->objectForKey(RuleSetKey) == rules)
                      || (entity == QLatin1String("RuleGroupSetting") && object->objectForKey(RuleSetKey) == rules))) {
            // A save that only tidies up after a rule change (the old rules' links) changes nothing
            // the rules say.
            const QByteArray signature = rulesSignature();
            if (signature != m_rulesSignature) {
                m_rulesSignature = signature;
                // The evaluation of all the library group's items replaces the partial one, so the
                // candidates gathered so far are not queued separately.
                updateItems();
                return;
            }
        }
        // A saved tag (a new name) changes what rules on tags say of its items.
        if (auto* tag = dynamic_cast<CVTag*>(object); tag && readsTags)
            for (CVItem* item : tag->items())
                candidates.insert(item);
    }
    QList<CVItem*> list;
    list.reserve(candidates.size());
    // Items were added from several sources, some gathered well before the save, so deleted ones
    // are sifted out once more at the end.
    for (CVItem* item : std::as_const(candidates))
        if (!item->isDeleted())
            list << item;
    if (!list.isEmpty())
        updateCandidates(list);
}

// Builds a byte string that is the same as long as the rules say the same, from the match mode,
// the rules that are not deleted and the scope settings. Without a rule set it is empty.
QByteArray CVSmartGroup::rulesSignature() const
{
    platform::ManagedObject* rules = ruleSet();
    if (!rules)
        return QByteArray();
    QStringList parts{rules->valueForKey(QStringLiteral("matchAll")).toString()};
    for (platform::ManagedObject* rule : rules->objectsForKey(QStringLiteral("ruleValues"))) {
        if (rule->isDeleted())
            continue;
        QString part;
        // The separator after each field keeps neighbours apart: "1" and "23" must not read like
        // "12" and "3". The value is turned into Base64 so that its raw bytes cannot be mistaken
        // for a separator.
        for (const char* key : {"ruleOrder", "keyString", "conditionType", "valueType", "savedValueKey"})
            part += rule->valueForKey(QString::fromLatin1(key)).toString() + u'\x1f';
        part += QString::fromLatin1(rule->valueForKey(QStringLiteral("value")).toByteArray().toBase64());
        parts << part;
    }
    for (platform::ManagedObject* setting : rules->objectsForKey(QStringLiteral("groupSettings"))) {
        if (setting->isDeleted())
            continue;
        platform::ManagedObject* group = setting->objectForKey(QStringLiteral("group"));
        parts << (group ? group->objectID().URIRepresentationString() : QString()) + u'\x1f'
                     + setting->valueForKey(QStringLiteral("searchSubfolders")).toString();
    }
    // The match mode stays in front; the rest is sorted so that the order in which the
    // relationships hand out their objects makes no difference. The list has at least that first
    // entry, so begin() + 1 is valid.
    std::sort(parts.begin() + 1, parts.end());
    return parts.join(u'\x1e').toUtf8();
}

// Announces the count at once but defers the alert. The texts, with the group's name, are composed
// here, so the deferred call does not read from the group, and passing this as its owner lets the
// destructor cancel it.
void CVSmartGroup::tellRulesRemoved(int count)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(CVSmartGroupDidRemoveRulesNotification, this,
                                                                       {{RemovedRuleCountKey, count}});
    const QString message =
        count == 1 ? platform::formatString(platform::localizedString(QStringLiteral("A rule of the smart group \"%@\" was removed.")), name())
                   : platform::formatString(platform::localizedString(QStringLiteral("%ld rules of the smart group \"%@\" were removed.")),
                                            qint64(count), name());
    const QString information = platform::localizedString(QStringLiteral("The label they tested was deleted."));
    // Told once the save has ended, never inside it.
    platform::MainThread::performLater(
        [message, information] {
            if (CVAlertPresenter* presenter = CVLibraryManager::sharedManager().alertPresenter())
                presenter->runModalAlert({message, information, {platform::localizedString(QStringLiteral("OK"))}});
        },
        this);
}

// The two lists cover only the items that were judged; a member in neither of them stays a member.
void CVSmartGroup::smartGroupUpdateOperationDidMatchItems(const QList<CVItem*>& matched, const QList<CVItem*>& failed)
{
    // Only what changes is applied (membership is asked in constant time), so a result that keeps most
    // members touches, and saves, only the items that come and go.
    QList<CVItem*> joining;
    QList<CVItem*> leaving;
    for (CVItem* item : matched)
        if (!containsObjectForKey(item, ItemsKey))
            joining << item;
    for (CVItem* item : failed)
        if (containsObjectForKey(item, ItemsKey))
            leaving << item;
    // Leaving here when nothing changed also spares the undo history, which is cleared below.
    if (joining.isEmpty() && leaving.isEmpty())
        return;
    applyAndAnnounceComputedMembers(joining, leaving);
    if (platform::ManagedObjectContext* context = managedObjectContext()) {
        // Membership computed from rules is not a step the user can undo. This clears the
        // context's whole undo history, including earlier steps that have nothing to do with this
        // group.
        if (platform::UndoManager* undo = context->undoManager())
            undo->removeAllActions();
    }
}

QStringList CVSmartGroup::metadataSearchScopes() const
{
    // A set, so a folder that is both an alias directory and the library folder is listed once.
    // Empty paths are removed before the result is returned, and the order of the rest is not
    // fixed.
    QSet<QString> scopes = CVFileChangeService::shared().aliasFileDirectories();
    const QString libraryFolder = CVLibraryManager::sharedManager().libraryFolderPath();
    if (!libraryFolder.isEmpty())
        scopes.insert(libraryFolder);
    scopes.remove(QString());
    return QStringList(scopes.begin(), scopes.end());
}

bool CVSmartGroup::usesRelativeDates() const
{
    platform::ManagedObject* rules = ruleSet();
    if (!rules)
        return false;
    for (platform::ManagedObject* rule : rules->objectsForKey(QStringLiteral("ruleValues"))) {
        const int condition = rule->valueForKey(QStringLiteral("conditionType")).toInt();
        // Conditions 300 to 303 are the relative dates, the same range the rule value migration
        // reads from strings: 303 counts, 304 does not.
        if (condition >= 300 && condition <= 303)
            return true;
    }
    return false;
}

// Sorts the groups named by the scope settings into folders and other groups. A setting whose
// group is gone is skipped. The last argument decides whether an empty scope is filled with the
// library group, which takes a fetch.
void CVSmartGroup::scopeObjects(QList<CVGroup*>& groups, QList<CVFolder*>& folders, bool libraryGroupWhenNone) const
{
    if (platform::ManagedObject* rules = ruleSet()) {
        for (platform::ManagedObject* setting : rules->objectsForKey(QStringLiteral("groupSettings"))) {
            auto* group = dynamic_cast<CVGroup*>(setting->objectForKey(QStringLiteral("group")));
            if (!group)
                continue;
            if (auto* folder = dynamic_cast<CVFolder*>(group)) {
                folders << folder;
                // For folder F with subfolder A and nested group G, the setting adds F and A to
                // the folders and G to the groups; without the flag it adds F alone.
                if (setting->valueForKey(QStringLiteral("searchSubfolders")).toBool()) {
                    folders += folder->allSubfolders();
                    for (CVItemGroup* nested : folder->allGroups())
                        groups << nested;
                }
            } else {
                groups << group;
            }
        }
    }
    // A smart group can lie inside a folder of its own scope. Left in, its result would depend on
    // its own members. If it was the only entry, the scope is now empty and means the whole
    // library.
    groups.removeAll(const_cast<CVSmartGroup*>(this));
    if (groups.isEmpty() && folders.isEmpty() && libraryGroupWhenNone) {
        if (platform::ManagedObjectContext* context = managedObjectContext()) {
            const QList<platform::ManagedObject*> libraries = context->executeFetchRequest(platform::FetchRequest(QStringLiteral("Library")));
            if (!libraries.isEmpty())
                if (auto* library = dynamic_cast<CVLibrary*>(libraries.first()))
                    if (CVLibraryGroup* libraryGroup = library->libraryGroup())
                        groups << libraryGroup;
        }
    }
}

// Turns the scope into a condition on items, naming only the kinds of container present. An item
// can be in several groups, hence ANY, but has a single folder. If even the library group is not
// found, the last form is used with an empty list.
platform::PredicatePtr CVSmartGroup::groupPredicate() const
{
    QList<CVGroup*> groups;
    QList<CVFolder*> folders;
    scopeObjects(groups, folders, true);
    QVariantList groupList;
    for (CVGroup* group : groups)
        groupList << platform::fromObject(group);
    QVariantList folderList;
    for (CVFolder* folder : folders)
        folderList << platform::fromObject(folder);
    if (!groupList.isEmpty() && !folderList.isEmpty())
        return platform::Predicate::predicateWithFormat(QStringLiteral("(ANY groups IN %@) OR (folder IN %@)"), {QVariant(groupList), QVariant(folderList)});
    if (!folderList.isEmpty())
        return platform::Predicate::predicateWithFormat(QStringLiteral("folder IN %@"), {QVariant(folderList)});
    return platform::Predicate::predicateWithFormat(QStringLiteral("ANY groups IN %@"), {QVariant(groupList)});
}
