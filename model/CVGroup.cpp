/*
 * Gives the library's groups their common base: name, icon, item membership, trash counts, sort
 * order and the capability flags that subclasses override. Values live in the managed object's
 * store, while the decoded icon is cached in the object until it turns into a fault. The add and
 * remove methods all run through changeItems, which alters the relationship at once but announces
 * it later through the notification queue. Queued notices point at their sender, so
 * didTurnIntoFault and dequeueItemsNotificationsOfContext take them out. Name and icon changes are
 * announced immediately.
 */
#include "model/CVGroup.h"

#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVTagBundle.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationQueue.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/RelationshipDescription.h"
#include "util/StringExtensions.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

namespace {
const QString NameKey = QStringLiteral("name");
const QString ItemsKey = QStringLiteral("items");
const QString IconDataKey = QStringLiteral("iconData");
const QString IconImageKey = QStringLiteral("iconImage");

// An empty array stands for a null image or a failed write, and setIconImage stores it as a null
// value. The buffer writes straight into data, so a partial result of a failed write is discarded
// by returning a fresh array.
QByteArray tiffRepresentation(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image))
        return QByteArray();
    return data;
}

// Widens the element type for addObjects and removeObjects: a list of CVItem pointers does not
// convert to a list of base pointers by itself.
QList<platform::ManagedObject*> managedList(const QList<CVItem*>& items)
{
    return QList<platform::ManagedObject*>(items.begin(), items.end());
}
} // namespace

CVGroup::CVGroup() = default;

CVGroup::~CVGroup() = default;

// The link identifier is given once, at insertion, so it stays the same when the group is renamed.
void CVGroup::awakeFromInsert()
{
    CVLibraryObject::awakeFromInsert();
    setPrimitiveValueForKey(HSExtensions::UUIDString(), QStringLiteral("linkIdentifier"));
}

void CVGroup::didTurnIntoFault()
{
    // A group deleted (or rolled back) and let go must never be named by a notification still queued.
    if (isDeleted() || !managedObjectContext()) {
        // Matching on both name and sender limits the removal to this group's own notices; by name
        // alone, those of other groups would go too.
        platform::NotificationQueue& queue = platform::NotificationQueue::defaultQueue();
        if (queue.pendingCount() > 0)
            queue.dequeueNotificationsMatching({CVGroupItemsDidChangeNotification, this, {}},
                                               platform::NotificationQueue::CoalescingOnName
                                                   | platform::NotificationQueue::CoalescingOnSender);
    }
    // A fault's icon data may change when it fires again; the decoded image is made afresh.
    m_iconImage = QImage();
    m_hasIconImage = false;
    CVLibraryObject::didTurnIntoFault();
}

QString CVGroup::name() const
{
    const QString stored = storedName();
    return stored.isEmpty() ? platform::localizedString(QStringLiteral("Untitled")) : stored;
}

// Compares with the displayed name, not the stored one, so giving an unnamed group the very text
// it already shows stores nothing and posts nothing. The notification is posted after the store,
// so observers read the new name from the group and the old one from userInfo.
void CVGroup::setName(const QString& newName)
{
    const QString oldName = name();
    if (newName == oldName)
        return;
    // A null string clears the value, while an empty but non-null string is stored as it is. The
    // setters for tags and comments make the same distinction.
    setManagedValueForKey(newName.isNull() ? QVariant() : QVariant(newName), NameKey);
    QVariantMap userInfo;
    if (!oldName.isEmpty())
        userInfo.insert(CVGroupOldNameKey, oldName);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVGroupNameDidChangeNotification, this, userInfo);
}

QString CVGroup::storedName() const
{
    return managedValueForKey(NameKey).toString();
}

int CVGroup::groupType() const
{
    return managedValueForKey(QStringLiteral("groupType")).toInt();
}

QString CVGroup::linkIdentifier() const
{
    return managedValueForKey(QStringLiteral("linkIdentifier")).toString();
}

QString CVGroup::tagsString() const
{
    return managedValueForKey(QStringLiteral("tagsString")).toString();
}

void CVGroup::setTagsString(const QString& tagsString)
{
    setManagedValueForKey(tagsString.isNull() ? QVariant() : QVariant(tagsString), QStringLiteral("tagsString"));
}

QString CVGroup::comments() const
{
    return managedValueForKey(QStringLiteral("comments")).toString();
}

void CVGroup::setComments(const QString& comments)
{
    setManagedValueForKey(comments.isNull() ? QVariant() : QVariant(comments), QStringLiteral("comments"));
}

CVLibrary* CVGroup::library() const
{
    return dynamic_cast<CVLibrary*>(objectForKey(QStringLiteral("library")));
}

CVTagBundle* CVGroup::tagBundle() const
{
    return dynamic_cast<CVTagBundle*>(objectForKey(QStringLiteral("tagBundle")));
}

// Decodes the stored data on first use and caches the result. Data that does not decode is not
// remembered as bad: the default image is returned and the next call tries again.
QImage CVGroup::iconImage() const
{
    if (!m_hasIconImage) {
        const QByteArray data = managedValueForKey(IconDataKey).toByteArray();
        if (!data.isEmpty()) {
            QImage decoded = QImage::fromData(data);
            if (!decoded.isNull()) {
                // Filling the cache changes an observable value inside a const method, hence the
                // cast; the assignment has to stay between the will and did calls.
                auto* self = const_cast<CVGroup*>(this);
                self->willChangeValueForKey(IconImageKey);
                m_iconImage = decoded;
                m_hasIconImage = true;
                self->didChangeValueForKey(IconImageKey);
            }
        }
    }
    if (m_hasIconImage)
        return m_iconImage.copy();
    return defaultIconImage();
}

void CVGroup::setIconImage(const QImage& image)
{
    willChangeValueForKey(IconImageKey);
    m_iconImage = image;
    m_hasIconImage = !image.isNull();
    didChangeValueForKey(IconImageKey);
    const QByteArray data = tiffRepresentation(image);
    setManagedValueForKey(data.isEmpty() ? QVariant() : QVariant(data), IconDataKey);
    // Posted last, so an observer finds both the cached image and the stored data in place.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVGroupIconDidChangeNotification, this);
}

QString CVGroup::defaultIconImageName() const
{
    return QString();
}

QImage CVGroup::defaultIconImage() const
{
    return resourceImageNamed(defaultIconImageName());
}

bool CVGroup::hasCustomIconImage() const
{
    return m_hasIconImage;
}

QImage CVGroup::largeIconImage() const
{
    return iconImage();
}

// Builds a path in the Qt resources: the name "Folder" gives ":/images/Folder.png". An empty name,
// which is what the base defaultIconImageName returns, or a missing resource gives a null image,
// so callers must be ready for one.
QImage CVGroup::resourceImageNamed(const QString& name)
{
    if (name.isEmpty())
        return QImage();
    const QString path = QStringLiteral(":/images/%1.png").arg(name);
    if (!QFile::exists(path))
        return QImage();
    return QImage(path);
}

// Follows from childrenKeyPath, so a subclass that names a key path for its children stops being a
// leaf without overriding this too.
bool CVGroup::isLeaf() const
{
    return childrenKeyPath().isEmpty();
}

QString CVGroup::childrenKeyPath() const
{
    return QString();
}

QList<CVGroup*> CVGroup::filteredTags() const
{
    return {};
}

// The default rank in the source list, where lower values come first. A subclass returning 200
// would stand above the groups that keep 500, whatever their names.
int CVGroup::groupOrder() const
{
    return 500;
}

// The rank decides first, and names are compared only within the same rank. Equal rank and equal
// name give false both ways, which the strict ordering of std::stable_sort requires.
bool CVGroup::sourceListLessThan(const CVGroup* group, const CVGroup* other)
{
    const int order = group->groupOrder();
    const int otherOrder = other->groupOrder();
    if (order != otherOrder)
        return order < otherOrder;
    return HSExtensions::filenameCompare(group->name(), other->name()) < 0;
}

// The stable sort keeps groups with the same rank and name in their given order, so they do not
// swap places when the list is sorted again.
void CVGroup::sortGroupsForSourceList(QList<CVGroup*>& groups)
{
    std::stable_sort(groups.begin(), groups.end(), &CVGroup::sourceListLessThan);
}

bool CVGroup::canEditName() const { return true; }
bool CVGroup::canEditIconImage() const { return true; }
bool CVGroup::canRemove() const { return true; }
bool CVGroup::canNestInFolder() const { return false; }
bool CVGroup::canCopyGroupLink() const { return false; }
bool CVGroup::canDragGroup() const { return true; }
bool CVGroup::canAcceptNewItems() const { return true; }
bool CVGroup::isTagGroup() const { return false; }
bool CVGroup::isTrashFolder() const { return false; }

bool CVGroup::validateName(QString* proposed, platform::Error*) const
{
    if (proposed && proposed->isEmpty()) {
        const QString current = name();
        if (!current.isEmpty())
            *proposed = current;
    }
    return true;
}

// An entity without an "items" relationship gives an empty list instead of a request for an
// unknown key; countOfItems and changeItems make the same check. The result is a separate list, so
// callers may change the membership while iterating over it.
QList<CVItem*> CVGroup::items() const
{
    QList<CVItem*> result;
    if (!entity() || !entity()->relationshipNamed(ItemsKey))
        return result;
    for (platform::ManagedObject* object : objectsForKey(ItemsKey))
        if (auto* item = dynamic_cast<CVItem*>(object))
            result.append(item);
    return result;
}

// Counts the related objects directly, without building the typed list that items() makes.
qsizetype CVGroup::countOfItems() const
{
    if (!entity() || !entity()->relationshipNamed(ItemsKey))
        return 0;
    return objectsForKey(ItemsKey).size();
}

// Finds the trash folder, collects the folders below it and lets the store count the members whose
// folder is one of them. A missing context, an empty group or a library without a trash folder
// gives 0. Each call runs up to two requests, so it is not a cheap getter. CVFolder replaces it
// with a rule based on its own place in the tree.
qsizetype CVGroup::countOfTrashItems() const
{
    platform::ManagedObjectContext* context = managedObjectContext();
    const QList<CVItem*> members = items();
    if (!context || members.isEmpty())
        return 0;
    platform::FetchRequest trashRequest(QStringLiteral("TrashFolder"));
    trashRequest.setFetchLimit(1);
    const QList<platform::ManagedObject*> found = context->executeFetchRequest(trashRequest);
    auto* trash = found.isEmpty() ? nullptr : dynamic_cast<CVFolder*>(found.first());
    if (!trash)
        return 0;
    // allSubfolders leaves out the trash folder itself, which is why the predicate tests that one
    // separately with "folder ==".
    QVariantList subfolders;
    for (CVFolder* folder : trash->allSubfolders())
        subfolders.append(platform::fromObject(folder));
    QVariantList memberList;
    for (CVItem* item : members)
        memberList.append(platform::fromObject(item));
    platform::FetchRequest request(QStringLiteral("Item"),
                                   platform::Predicate::predicateWithFormat(
                                       QStringLiteral("self IN %@ AND (folder == %@ OR folder IN %@)"),
                                       {memberList, platform::fromObject(trash), subfolders}));
    const qint64 count = context->countForFetchRequest(request);
    // A negative count from the request is turned into 0, so that it cannot raise the result of
    // the subtraction in countOfNonTrashItems.
    return count < 0 ? 0 : qsizetype(count);
}

qsizetype CVGroup::countOfNonTrashItems() const
{
    return totalNumberOfItems() - countOfTrashItems();
}

// A subclass that shows more than its direct items overrides this, as CVFolder does with allItems,
// and countOfNonTrashItems then follows it.
qsizetype CVGroup::totalNumberOfItems() const
{
    return countOfItems();
}

// Goes through the virtual addItems, so an override such as the tagging one in CVFolder also sees
// single items. A null item is ignored.
void CVGroup::addItemsObject(CVItem* item)
{
    if (item)
        addItems({item});
}

void CVGroup::removeItemsObject(CVItem* item)
{
    if (item)
        removeItems({item});
}

void CVGroup::addItems(const QList<CVItem*>& given)
{
    changeItems(given, true);
}

void CVGroup::removeItems(const QList<CVItem*>& given)
{
    changeItems(given, false);
}

// Narrows the given items to those whose membership really changes, applies them in one step and
// queues one notification listing just these. If nothing is left, neither the relationship nor the
// queue is touched, so observers see no empty changes.
void CVGroup::changeItems(const QList<CVItem*>& given, bool adding)
{
    if (given.isEmpty() || !entity() || !entity()->relationshipNamed(ItemsKey))
        return;
    // Only the items whose membership really changes: those not yet members when adding, the members
    // when removing. A few items against a large group are looked up from the item's side, so the group's
    // members need not be loaded; more are looked up among the group's members, each in constant time.
    const platform::RelationshipDescription* inverse = entity()->relationshipNamed(ItemsKey)->inverseRelationship();
    // Eight items or fewer are checked from the item's side if the relationship has an inverse;
    // with nine, or without an inverse, the group's own members are asked.
    const bool fromItems = inverse && given.size() <= 8;
    const auto isMember = [&](CVItem* item) {
        if (!fromItems)
            return containsObjectForKey(item, ItemsKey);
        // With a to-many inverse an item can be in several groups, so its set is searched. With a
        // to-one inverse it has a single owner, and comparing that pointer is enough.
        if (inverse->isToMany())
            return item->containsObjectForKey(this, inverse->name());
        return item->objectForKey(inverse->name()) == this;
    };
    QList<CVItem*> changed;
    QSet<CVItem*> seen;
    // The comparison with adding serves both directions: when adding it keeps non-members, when
    // removing it keeps members. Adding [a, a, null, b] to a group that already holds b leaves
    // [a], since the set drops the repeat.
    for (CVItem* item : given)
        if (item && isMember(item) != adding && !seen.contains(item)) {
            seen.insert(item);
            changed.append(item);
        }
    if (changed.isEmpty())
        return;
    if (adding)
        addObjects(managedList(changed), ItemsKey);
    else
        removeObjects(managedList(changed), ItemsKey);
    QVariantList changedList;
    changedList.reserve(changed.size());
    for (CVItem* item : changed)
        changedList.append(platform::fromObject(item));
    const QString key = adding ? platform::ManagedObjectContext::InsertedObjectsKey
                               : platform::ManagedObjectContext::DeletedObjectsKey;
    // Delivery is deferred, so the relationship has already changed when observers hear of it.
    // Until then the queue holds this group and the items by reference, which is why the notices
    // must be removed before the objects go away.
    platform::NotificationQueue::defaultQueue().enqueueNotification(
        {CVGroupItemsDidChangeNotification, this, {{key, changedList}}},
        platform::NotificationQueue::PostingStyle::ASAP, platform::NotificationQueue::CoalescingOnName);
}

// Clears the pending notices whose sender belongs to the context, for use before its objects are
// let go. It covers the item-change notices of groups and the folder-change notices of items;
// others stay queued.
void CVGroup::dequeueItemsNotificationsOfContext(const platform::ManagedObjectContext* context)
{
    if (!context)
        return;
    platform::NotificationQueue& queue = platform::NotificationQueue::defaultQueue();
    // With nothing queued there is no reason to walk all the objects of the context.
    if (queue.pendingCount() == 0)
        return;
    QList<platform::ManagedObject*> objects = context->registeredObjects();
    // Deleted objects are added because they can still be the sender of a queued notice. One that
    // appears in both lists does no harm, as the second pass finds nothing left to remove.
    objects += context->deletedObjects();
    for (platform::ManagedObject* object : std::as_const(objects)) {
        if (auto* group = dynamic_cast<CVGroup*>(object))
            queue.dequeueNotificationsMatching({CVGroupItemsDidChangeNotification, group, {}},
                                               platform::NotificationQueue::CoalescingOnName
                                                   | platform::NotificationQueue::CoalescingOnSender);
        else if (auto* item = dynamic_cast<CVItem*>(object))
            queue.dequeueNotificationsMatching({CVItem::CVItemFolderDidChangeNotification, item, {}},
                                               platform::NotificationQueue::CoalescingOnName
                                                   | platform::NotificationQueue::CoalescingOnSender);
    }
}

// The label comes from the stored group type, not from the C++ class. Both import types share one
// label, and a type without a case gives a null string.
QString CVGroup::kind() const
{
    switch (groupType()) {
    case CVLibraryGroupType: return platform::localizedString(QStringLiteral("Library Group"));
    case CVRecentImportsGroupType:
    case CVImportGroupType: return platform::localizedString(QStringLiteral("Recent Imports Group"));
    case CVItemTypeGroupType: return platform::localizedString(QStringLiteral("Standard Smart Group"));
    case CVItemGroupType: return platform::localizedString(QStringLiteral("Group"));
    case CVSmartGroupType: return platform::localizedString(QStringLiteral("Smart Group"));
    case CVFolderGroupType: return platform::localizedString(QStringLiteral("Folder"));
    case CVTrashFolderGroupType: return platform::localizedString(QStringLiteral("Trash"));
    default: return QString();
    }
}

// Writes the primitive value, unlike the public setters above, which go through
// setManagedValueForKey.
void CVGroup::storeGroupType(int groupType)
{
    setPrimitiveValueForKey(groupType, QStringLiteral("groupType"));
}

// Built once, on the first call, on top of the base class's table, and shared by the groups that
// use it. Virtual methods named here are still dispatched by the object's class, so overrides such
// as CVFolder's isLeaf are reached without a new entry. Only the name has a setter; the other
// entries added here are read-only.
const platform::KeyValueAccessors* CVGroup::accessors() const
{
    static const platform::Accessors<CVGroup> table =
        platform::Accessors<CVGroup>(CVLibraryObject::accessors())
            .property(NameKey, &CVGroup::name, &CVGroup::setName)
            .property(QStringLiteral("groupOrder"), &CVGroup::groupOrder)
            .property(QStringLiteral("isLeaf"), &CVGroup::isLeaf)
            .property(QStringLiteral("childrenKeyPath"), &CVGroup::childrenKeyPath)
            .property(QStringLiteral("canEditName"), &CVGroup::canEditName)
            .property(QStringLiteral("canEditIconImage"), &CVGroup::canEditIconImage)
            .property(QStringLiteral("canRemove"), &CVGroup::canRemove)
            .property(QStringLiteral("canNestInFolder"), &CVGroup::canNestInFolder)
            .property(QStringLiteral("canCopyGroupLink"), &CVGroup::canCopyGroupLink)
            .property(QStringLiteral("canDragGroup"), &CVGroup::canDragGroup)
            .property(QStringLiteral("canAcceptNewItems"), &CVGroup::canAcceptNewItems)
            .property(QStringLiteral("isTagGroup"), &CVGroup::isTagGroup)
            .property(QStringLiteral("isTrashFolder"), &CVGroup::isTrashFolder)
            .property(QStringLiteral("hasCustomIconImage"), &CVGroup::hasCustomIconImage)
            .property(QStringLiteral("kind"), &CVGroup::kind)
            .property(QStringLiteral("countOfItems"), &CVGroup::countOfItems)
            .property(QStringLiteral("countOfTrashItems"), &CVGroup::countOfTrashItems)
            .property(QStringLiteral("countOfNonTrashItems"), &CVGroup::countOfNonTrashItems)
            .property(QStringLiteral("totalNumberOfItems"), &CVGroup::totalNumberOfItems);
    return &table;
}

// The order of the tests matters: without a context, or off the main thread, the result is false
// before the shared manager is asked for its context.
bool CVGroup::isMainContextGroup() const
{
    platform::ManagedObjectContext* context = managedObjectContext();
    return context && platform::MainThread::isMainThread() && context == CVLibraryManager::sharedManager().openManagedObjectContext();
}
