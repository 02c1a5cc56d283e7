#include "model/CVRecentImportsGroup.h"

#include "model/CVImportGroup.h"
#include "model/CVLibraryConstants.h"
#include "platform/core/Accessors.h"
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
    for (platform::ManagedObject* object : objectsForKey(ImportGroupsKey))
        if (auto* group = dynamic_cast<CVImportGroup*>(object))
            result.append(group);
    return result;
}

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

void CVRecentImportsGroup::setMaxImports(int maxImports)
{
    if (maxImports != this->maxImports())
        setManagedValueForKey(maxImports, QStringLiteral("maxImports"));
    const QList<CVImportGroup*> ordered = orderedImportGroups();
    // Compared unsigned, as a negative limit read from an old store would be.
    if (quint64(ordered.size()) > quint64(qint64(maxImports)) && maxImports >= 0)
        removeImportGroups(ordered.mid(maxImports));
}

void CVRecentImportsGroup::removeImportGroups(const QList<CVImportGroup*>& importGroups)
{
    if (importGroups.isEmpty())
        return;
    removeObjects(QList<platform::ManagedObject*>(importGroups.begin(), importGroups.end()), ImportGroupsKey);
    platform::ManagedObjectContext* context = managedObjectContext();
    for (CVImportGroup* group : importGroups)
        if (context && !group->isInserted())
            context->deleteObject(group);
}

const platform::KeyValueAccessors* CVRecentImportsGroup::accessors() const
{
    static const platform::Accessors<CVRecentImportsGroup> table =
        platform::Accessors<CVRecentImportsGroup>(CVItemGroup::accessors())
            .property(QStringLiteral("orderedImportGroups"), &CVRecentImportsGroup::orderedImportGroups)
            .property(QStringLiteral("maxImports"), &CVRecentImportsGroup::maxImports, &CVRecentImportsGroup::setMaxImports);
    return &table;
}

QStringList CVRecentImportsGroup::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    if (key == QLatin1String("orderedImportGroups"))
        return {ImportGroupsKey};
    return CVItemGroup::keyPathsForValuesAffectingValueForKey(key);
}
