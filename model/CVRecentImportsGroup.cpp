/*
 * Maintains the list of import groups together with the items they bring in. Adding one import
 * group also adds its items and may push out the oldest group; removing one takes along the items
 * no remaining import group holds. The list versions change only the relationship, so callers must
 * handle the items themselves. Trimming relies on orderedImportGroups putting the newest first.
 * Changes to the list are announced through the default notification center, and import groups
 * that leave the list are deleted from the context once they have been saved.
 */
#include "model/CVRecentImportsGroup.h"

#include "model/CVImportGroup.h"
#include "model/CVLibraryConstants.h"
#include "model/CVItem.h"
#include "platform/core/Accessors.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/ManagedObjectContext.h"

#include <algorithm>

namespace {
const QString ImportGroupsKey = QStringLiteral("importGroups");
}

CVRecentImportsGroup::CVRecentImportsGroup() = default;
CVRecentImportsGroup::~CVRecentImportsGroup() = default;

void CVRecentImportsGroup::awakeFromInsert()
{
    CVItemGroup::awakeFromInsert();
    storeGroupType(CVRecentImportsGroupType);
}

QString CVRecentImportsGroup::defaultIdentifier() const
{
    return CVRecentImportsGroupIdentifier;
}

bool CVRecentImportsGroup::canDeleteForSync() const
{
    return false;
}

int CVRecentImportsGroup::groupOrder() const
{
    return 200;
}

bool CVRecentImportsGroup::isLeaf() const
{
    return false;
}

QString CVRecentImportsGroup::childrenKeyPath() const
{
    // Must stay the name registered in accessors() and tested in
    // keyPathsForValuesAffectingValueForKey, as the children are looked up by this string.
    return QStringLiteral("orderedImportGroups");
}

bool CVRecentImportsGroup::canEditName() const
{
    return false;
}

bool CVRecentImportsGroup::canRemove() const
{
    return false;
}

bool CVRecentImportsGroup::canDragGroup() const
{
    return false;
}

bool CVRecentImportsGroup::canAcceptNewItems() const
{
    return false;
}

QList<CVImportGroup*> CVRecentImportsGroup::importGroups() const
{
    QList<CVImportGroup*> result;
    // Anything in the relationship that is not a CVImportGroup is passed over, so the result holds
    // no null pointers.
    for (platform::ManagedObject* object : objectsForKey(ImportGroupsKey))
        if (auto* group = dynamic_cast<CVImportGroup*>(object))
            result.append(group);
    return result;
}

// Sorts a copy, leaving the stored relationship alone. Import groups with equal dates keep the
// order the relationship gave them. The trimming code depends on the direction: last() is the
// oldest group and mid(n) is what lies beyond the newest n.
QList<CVImportGroup*> CVRecentImportsGroup::orderedImportGroups() const
{
    QList<CVImportGroup*> result = importGroups();
    std::stable_sort(result.begin(), result.end(), [](const CVImportGroup* a, const CVImportGroup* b) {
        return a->importDate() > b->importDate();
    });
    return result;
}

int CVRecentImportsGroup::maxImports() const
{
    return managedValueForKey(QStringLiteral("maxImports")).toInt();
}

// Trims even when the limit is unchanged. With 12 import groups and a limit of 10, mid(10) yields
// the two oldest and these are removed; a limit of 0 removes them all, and a negative one is
// stored but trims nothing. The items of the trimmed groups stay, as removeImportGroups does not
// touch them.
void CVRecentImportsGroup::setMaxImports(int maxImports)
{
    if (maxImports != this->maxImports())
        setManagedValueForKey(maxImports, QStringLiteral("maxImports"));
    const QList<CVImportGroup*> ordered = orderedImportGroups();
    // Compared unsigned, as a negative limit read from an old store would be.
    if (maxImports >= 0 && quint64(ordered.size()) > quint64(maxImports))
        removeImportGroups(ordered.mid(maxImports));
}

namespace {

QVariantList groupList(const QList<CVImportGroup*>& groups)
{
    QVariantList list;
    for (CVImportGroup* group : groups)
        list << platform::fromObject(group);
    return list;
}

} // namespace

bool CVRecentImportsGroup::hidden() const
{
    return managedValueForKey(QStringLiteral("hidden")).toBool();
}

void CVRecentImportsGroup::setHidden(bool hidden)
{
    if (hidden == this->hidden())
        return;
    setManagedValueForKey(hidden, QStringLiteral("hidden"));
    platform::NotificationCenter::defaultCenter().postNotificationName(CVRecentImportGroupVisibilityDidChangeNotification, this);
}

bool CVRecentImportsGroup::isExpanded() const
{
    return managedValueForKey(QStringLiteral("isExpanded")).toBool();
}

void CVRecentImportsGroup::setIsExpanded(bool expanded)
{
    setManagedValueForKey(expanded, QStringLiteral("isExpanded"));
}

void CVRecentImportsGroup::addImportGroupsObject(CVImportGroup* importGroup)
{
    if (!importGroup)
        return;
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.postNotificationName(CVRecentImportGroupWillChangeNotification, this);
    // The relationship and the items are both in place before the limit is checked, so the
    // trimming below counts the new group and sees its items as still held.
    addObject(importGroup, ImportGroupsKey);
    addItems(importGroup->items());
    const QList<CVImportGroup*> ordered = orderedImportGroups();
    // One removal is enough when the list was within its limit before this call. It posts its own
    // did-change notification, which observers receive between the will-change and the final
    // did-change of this method.
    if (maxImports() >= 0 && quint64(ordered.size()) > quint64(maxImports()))
        removeImportGroupsObject(ordered.last());
    center.postNotificationName(CVRecentImportGroupDidChangeNotification, this,
                                {{CVInsertedImportGroupsKey, groupList({importGroup})}});
}

void CVRecentImportsGroup::addImportGroups(const QList<CVImportGroup*>& importGroups)
{
    if (importGroups.isEmpty())
        return;
    addObjects(QList<platform::ManagedObject*>(importGroups.begin(), importGroups.end()), ImportGroupsKey);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVRecentImportGroupDidChangeNotification, this,
        {{platform::ManagedObjectContext::InsertedObjectsKey, groupList(importGroups)}});
}

void CVRecentImportsGroup::removeImportGroupsObject(CVImportGroup* importGroup)
{
    if (!importGroup)
        return;
    // The group has to leave the relationship first: importGroups() below would otherwise still
    // return it, and all its items would count as held elsewhere.
    removeObject(importGroup, ImportGroupsKey);
    QSet<CVItem*> leaving;
    for (CVItem* item : importGroup->items())
        leaving.insert(item);
    // If the removed group holds items 1, 2 and 3 and another import group holds 2, then 2 is
    // struck off and only 1 and 3 leave.
    for (CVImportGroup* other : importGroups())
        for (CVItem* item : other->items())
            leaving.remove(item);
    if (!leaving.isEmpty())
        removeItems(QList<CVItem*>(leaving.begin(), leaving.end()));
    platform::NotificationCenter::defaultCenter().postNotificationName(CVRecentImportGroupDidChangeNotification, this,
                                                                       {{CVDeletedImportGroupsKey, groupList({importGroup})}});
    // A group inserted but not yet saved is left undeleted, and one already marked as deleted is
    // not deleted a second time.
    if (platform::ManagedObjectContext* context = managedObjectContext(); context && !importGroup->isInserted() && !importGroup->isDeleted())
        context->deleteObject(importGroup);
}

void CVRecentImportsGroup::removeItemsObject(CVItem* item)
{
    removeItems({item});
}

void CVRecentImportsGroup::removeItems(const QList<CVItem*>& items)
{
    CVItemGroup::removeItems(items);
    const QSet<CVItem*> removed(items.begin(), items.end());
    // A snapshot: an import group that empties takes itself out of the list.
    for (CVImportGroup* group : importGroups()) {
        // The items are gathered before any is removed, so the loop does not run over a list that
        // the removal is changing.
        QList<CVItem*> held;
        for (CVItem* item : group->items())
            if (removed.contains(item))
                held << item;
        if (!held.isEmpty())
            group->removeItems(held);
    }
}

void CVRecentImportsGroup::removeImportGroups(const QList<CVImportGroup*>& importGroups)
{
    if (importGroups.isEmpty())
        return;
    removeObjects(QList<platform::ManagedObject*>(importGroups.begin(), importGroups.end()), ImportGroupsKey);
    // Observers are told before the groups are deleted, so the objects in the notification can
    // still be read.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVRecentImportGroupDidChangeNotification, this,
                                                                       {{CVDeletedImportGroupsKey, groupList(importGroups)}});
    platform::ManagedObjectContext* context = managedObjectContext();
    for (CVImportGroup* group : importGroups)
        if (context && !group->isInserted())
            context->deleteObject(group);
}

const platform::KeyValueAccessors* CVRecentImportsGroup::accessors() const
{
    // Built once on first use and shared by all instances; the base class's table comes first.
    // "orderedImportGroups" has no setter because it is computed.
    static const platform::Accessors<CVRecentImportsGroup> table =
        platform::Accessors<CVRecentImportsGroup>(CVItemGroup::accessors())
            .property(QStringLiteral("orderedImportGroups"), &CVRecentImportsGroup::orderedImportGroups)
            .property(QStringLiteral("maxImports"), &CVRecentImportsGroup::maxImports, &CVRecentImportsGroup::setMaxImports)
            .property(QStringLiteral("hidden"), &CVRecentImportsGroup::hidden, &CVRecentImportsGroup::setHidden)
            .property(QStringLiteral("isExpanded"), &CVRecentImportsGroup::isExpanded, &CVRecentImportsGroup::setIsExpanded);
    return &table;
}

QStringList CVRecentImportsGroup::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // The ordered list is derived from the stored relationship, so a change to "importGroups" has
    // to count as a change of the children too.
    if (key == QLatin1String("orderedImportGroups"))
        return {ImportGroupsKey};
    return CVItemGroup::keyPathsForValuesAffectingValueForKey(key);
}
