/*
 * Keeps a set of groups under the managed key "tags" and derives from it the children that a tags
 * list shows: the tags with items, or a stored search result in their place. Waking from insertion
 * or fetch may subscribe the bundle to its context's change notification. When a change leaves a
 * member tag empty, the handler drops it through removeTags, the same path other callers use.
 * Turning into a fault or being destroyed ends the subscription.
 */
#include "model/CVTagBundle.h"

#include "model/CVLibraryConstants.h"
#include "platform/core/Accessors.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"

#include <QSet>

namespace {
const QString TagsKey = QStringLiteral("tags");

// A list of CVGroup pointers does not convert to a list of base pointers by itself, so the
// elements are converted one by one through the iterator range.
QList<platform::ManagedObject*> managedList(const QList<CVGroup*>& groups)
{
    return QList<platform::ManagedObject*>(groups.begin(), groups.end());
}
} // namespace

CVTagBundle::CVTagBundle() = default;

CVTagBundle::~CVTagBundle()
{
    // The registered callback captures this, so the registration must not outlive the object.
    stopObservingTags();
}

void CVTagBundle::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVTagBundleGroupType);
    startObservingTags();
}

void CVTagBundle::awakeFromFetch()
{
    CVGroup::awakeFromFetch();
    startObservingTags();
}

void CVTagBundle::didTurnIntoFault()
{
    // Ending the subscription also clears m_observingTags, which lets a later awakeFromFetch
    // subscribe again. The cached list holds plain pointers and is dropped too, so the next reader
    // computes it anew.
    stopObservingTags();
    m_searchedFilteredTags.reset();
    CVGroup::didTurnIntoFault();
}

void CVTagBundle::startObservingTags()
{
    // The flag makes a second call harmless. releasesEmptyTags is virtual and has to be asked from
    // here, not from the constructor, where a subclass's override would not be reached yet.
    if (m_observingTags || !releasesEmptyTags() || !isMainContextGroup())
        return;
    m_observingTags = true;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::ManagedObjectContext::ObjectsDidChangeNotification, managedObjectContext(),
        [this](const platform::Notification& notification) { objectsDidChange(notification); });
}

void CVTagBundle::stopObservingTags()
{
    if (!m_observingTags)
        return;
    m_observingTags = false;
    platform::NotificationCenter::defaultCenter().removeObserver(this, platform::ManagedObjectContext::ObjectsDidChangeNotification);
}

// A member tag whose last item went leaves the bundle, all such tags in one change.
void CVTagBundle::objectsDidChange(const platform::Notification& notification)
{
    if (isDeleted())
        return;
    QList<CVGroup*> emptied;
    for (const QVariant& value : notification.userInfo.value(platform::ManagedObjectContext::UpdatedObjectsKey).toList()) {
        auto* group = dynamic_cast<CVGroup*>(platform::toObject(value));
        // countOfItems is the test here, while filteredTags counts items outside the trash by
        // default. A tag whose two items are both trashed therefore stays a member, though it is
        // hidden until "ShowTrashTags" is on.
        if (group && group != this && group->groupType() == CVTagGroupType && !group->isDeleted() && group->tagBundle() == this &&
            group->countOfItems() == 0 && !emptied.contains(group))
            emptied << group;
    }
    if (!emptied.isEmpty())
        removeTags(emptied);
}

QList<CVGroup*> CVTagBundle::searchedFilteredTags()
{
    // An empty stored list is still a value and is returned as it is; just nullopt leads to a new
    // computation. Adding or removing tags leaves this cache alone.
    if (!m_searchedFilteredTags)
        m_searchedFilteredTags = filteredTags();
    return *m_searchedFilteredTags;
}

void CVTagBundle::setSearchedFilteredTags(const std::optional<QList<CVGroup*>>& tags)
{
    m_searchedFilteredTags = tags;
}

bool CVTagBundle::isExpanded() const
{
    return managedValueForKey(QStringLiteral("isExpanded")).toBool();
}

void CVTagBundle::setIsExpanded(bool expanded)
{
    setManagedValueForKey(expanded, QStringLiteral("isExpanded"));
}

bool CVTagBundle::isLeaf() const
{
    return false;
}

QString CVTagBundle::childrenKeyPath() const
{
    return QStringLiteral("filteredTags");
}

int CVTagBundle::groupOrder() const
{
    return 2000;
}

bool CVTagBundle::isTagGroup() const
{
    return true;
}

QList<CVGroup*> CVTagBundle::filteredTags() const
{
    // The setting is read on each call, so a change to it takes effect the next time the children
    // are asked for.
    const bool showTrashTags = platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("ShowTrashTags"));
    QList<CVGroup*> result;
    for (CVGroup* group : tags())
        if (group->groupType() == CVTagGroupType && (showTrashTags ? group->countOfItems() : group->countOfNonTrashItems()) > 0)
            result.append(group);
    return result;
}

QList<CVGroup*> CVTagBundle::tags() const
{
    QList<CVGroup*> result;
    // The relationship yields base objects; entries that are not a CVGroup are skipped.
    for (platform::ManagedObject* object : objectsForKey(TagsKey))
        if (auto* group = dynamic_cast<CVGroup*>(object))
            result.append(group);
    return result;
}

void CVTagBundle::addTagsObject(CVGroup* group)
{
    if (group)
        addObject(group, TagsKey);
    postTagsDidUpdate();
}

void CVTagBundle::removeTagsObject(CVGroup* group)
{
    if (group)
        removeObject(group, TagsKey);
    postTagsDidUpdate();
}

void CVTagBundle::addTags(const QList<CVGroup*>& groups)
{
    const QList<platform::ManagedObject*> current = objectsForKey(TagsKey);
    const QSet<platform::ManagedObject*> members(current.begin(), current.end());
    QList<CVGroup*> changed;
    // With A as the sole member, adding A, B, B and a null leaves just B in changed, so one object
    // is added and one notification posted. If nothing is left, neither happens.
    for (CVGroup* group : groups)
        if (group && !members.contains(group) && !changed.contains(group))
            changed.append(group);
    if (changed.isEmpty())
        return;
    addObjects(managedList(changed), TagsKey);
    postTagsDidUpdate();
}

void CVTagBundle::removeTags(const QList<CVGroup*>& groups)
{
    const QList<platform::ManagedObject*> current = objectsForKey(TagsKey);
    const QSet<platform::ManagedObject*> members(current.begin(), current.end());
    QList<CVGroup*> changed;
    // The mirror of addTags: with members A and B, removing B, B and C passes on B alone.
    // objectsDidChange ends up here as well.
    for (CVGroup* group : groups)
        if (group && members.contains(group) && !changed.contains(group))
            changed.append(group);
    if (changed.isEmpty())
        return;
    removeObjects(managedList(changed), TagsKey);
    postTagsDidUpdate();
}

void CVTagBundle::postTagsDidUpdate()
{
    platform::NotificationCenter::defaultCenter().postNotificationName(CVTagBundleDidUpdateTagsNotification, this);
}

QStringList CVTagBundle::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // Observers of "filteredTags" are told when the membership changes. A change in a member's
    // item count is not covered by this dependency.
    if (key == QLatin1String("filteredTags"))
        return {TagsKey};
    return CVGroup::keyPathsForValuesAffectingValueForKey(key);
}

const platform::KeyValueAccessors* CVTagBundle::accessors() const
{
    // Built on the first call and shared by the bundles after that, starting from the inherited
    // table so that the base keys keep working. Writing "filteredTags" stores the searched list
    // while reading it computes from the members, so a written list comes back through
    // searchedFilteredTags.
    static const platform::Accessors<CVTagBundle> table =
        platform::Accessors<CVTagBundle>(CVGroup::accessors())
            .property(QStringLiteral("filteredTags"), &CVTagBundle::filteredTags, &CVTagBundle::setFilteredTags)
            .property(QStringLiteral("isExpanded"), &CVTagBundle::isExpanded, &CVTagBundle::setIsExpanded);
    return &table;
}
