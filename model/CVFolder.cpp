#include "model/CVFolder.h"

#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibraryConstants.h"
#include "platform/core/Accessors.h"
#include "util/StringExtensions.h"

#include <QSet>

#include <algorithm>

namespace {
void appendUnique(QList<CVItem*>& list, QSet<CVItem*>& seen, const QList<CVItem*>& items)
{
    for (CVItem* item : items)
        if (!seen.contains(item)) {
            seen.insert(item);
            list.append(item);
        }
}
} // namespace

CVFolder::CVFolder() = default;
CVFolder::~CVFolder() = default;

void CVFolder::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVFolderGroupType);
}

bool CVFolder::isLeaf() const
{
    return objectsForKey(QStringLiteral("folders")).isEmpty() && objectsForKey(QStringLiteral("groups")).isEmpty();
}

QString CVFolder::childrenKeyPath() const
{
    return QStringLiteral("orderedChildren");
}

bool CVFolder::canNestInFolder() const
{
    return true;
}

bool CVFolder::canCopyGroupLink() const
{
    return true;
}

bool CVFolder::isTrashFolder() const
{
    // A cycle of parents (a damaged store) must not hang the walk.
    QSet<const CVFolder*> visited;
    for (const CVFolder* folder = parent(); folder && !visited.contains(folder); folder = folder->parent()) {
        if (folder->groupType() == CVTrashFolderGroupType)
            return true;
        visited.insert(folder);
    }
    return false;
}

qsizetype CVFolder::countOfTrashItems() const
{
    return isTrashFolder() ? countOfItems() : 0;
}

qsizetype CVFolder::totalNumberOfItems() const
{
    return allItems().size();
}

CVFolder* CVFolder::parent() const
{
    return dynamic_cast<CVFolder*>(objectForKey(QStringLiteral("parent")));
}

void CVFolder::setParent(CVFolder* folder)
{
    setManagedValueForKey(platform::fromObject(folder), QStringLiteral("parent"));
}

QList<CVFolder*> CVFolder::folders() const
{
    QList<CVFolder*> result;
    for (platform::ManagedObject* object : objectsForKey(QStringLiteral("folders")))
        if (auto* folder = dynamic_cast<CVFolder*>(object))
            result.append(folder);
    return result;
}

QList<CVItemGroup*> CVFolder::groups() const
{
    QList<CVItemGroup*> result;
    for (platform::ManagedObject* object : objectsForKey(QStringLiteral("groups")))
        if (auto* group = dynamic_cast<CVItemGroup*>(object))
            result.append(group);
    return result;
}

QList<CVGroup*> CVFolder::orderedChildren() const
{
    QList<CVGroup*> children;
    for (CVFolder* folder : folders())
        children.append(folder);
    for (CVItemGroup* group : groups())
        children.append(group);
    std::stable_sort(children.begin(), children.end(), [](const CVGroup* a, const CVGroup* b) {
        return HSExtensions::filenameCompare(a->name(), b->name()) < 0;
    });
    return children;
}

QList<CVFolder*> CVFolder::allSubfolders() const
{
    QList<CVFolder*> result;
    QSet<const CVFolder*> visited{this};
    const QList<CVFolder*> direct = folders();
    for (CVFolder* folder : direct)
        if (!visited.contains(folder)) {
            visited.insert(folder);
            result.append(folder);
        }
    // Breadth of the direct level first, then each one's own subfolders, guarding against cycles.
    for (qsizetype i = 0; i < result.size(); ++i)
        for (CVFolder* folder : result[i]->folders())
            if (!visited.contains(folder)) {
                visited.insert(folder);
                result.append(folder);
            }
    return result;
}

QList<CVItem*> CVFolder::allItemsInFolders() const
{
    QList<CVItem*> result;
    QSet<CVItem*> seen;
    appendUnique(result, seen, items());
    for (CVFolder* folder : allSubfolders())
        appendUnique(result, seen, folder->items());
    return result;
}

QList<CVItem*> CVFolder::allItemsInGroups() const
{
    QList<CVItem*> result;
    QSet<CVItem*> seen;
    appendUnique(result, seen, items());
    for (CVItemGroup* group : groups())
        appendUnique(result, seen, group->items());
    for (CVFolder* folder : allSubfolders()) {
        appendUnique(result, seen, folder->items());
        for (CVItemGroup* group : folder->groups())
            appendUnique(result, seen, group->items());
    }
    return result;
}

QList<CVItem*> CVFolder::allItems() const
{
    QList<CVItem*> result = allItemsInFolders();
    QSet<CVItem*> seen(result.begin(), result.end());
    appendUnique(result, seen, allItemsInGroups());
    return result;
}

QStringList CVFolder::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("isLeaf") || key == QLatin1String("orderedChildren"))
        return {QStringLiteral("folders"), QStringLiteral("groups")};
    return CVGroup::keyPathsForValuesAffectingValueForKey(key);
}

const platform::KeyValueAccessors* CVFolder::accessors() const
{
    static const platform::Accessors<CVFolder> table =
        platform::Accessors<CVFolder>(CVGroup::accessors())
            .property(QStringLiteral("orderedChildren"), &CVFolder::orderedChildren)
            .property(QStringLiteral("allSubfolders"), &CVFolder::allSubfolders)
            .property(QStringLiteral("allItemsInFolders"), &CVFolder::allItemsInFolders)
            .property(QStringLiteral("allItems"), &CVFolder::allItems);
    return &table;
}
