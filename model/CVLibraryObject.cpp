#include "model/CVLibraryObject.h"

#include "model/CVLibraryConstants.h"
#include "platform/core/Accessors.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "util/StringExtensions.h"

#include <QDateTime>

namespace {
const QString IdentifierKey = QStringLiteral("identifier");
const QString LastChangedDateKey = QStringLiteral("lastChangedDate");
} // namespace

CVLibraryObject::CVLibraryObject() = default;
CVLibraryObject::~CVLibraryObject() = default;

QString CVLibraryObject::defaultIdentifier() const
{
    return HSExtensions::UUIDString();
}

void CVLibraryObject::awakeFromInsert()
{
    platform::ManagedObject::awakeFromInsert();
    const QString identifier = defaultIdentifier();
    setPrimitiveValueForKey(identifier.isNull() ? QVariant() : QVariant(identifier), IdentifierKey);
}

QString CVLibraryObject::identifier() const
{
    const QString stored = managedValueForKey(IdentifierKey).toString();
    if (!stored.isEmpty())
        return stored;
    const QString repaired = defaultIdentifier();
    if (repaired.isEmpty())
        return stored;
    // Reading is logically const; the repair is what callers of older stores rely on.
    const_cast<CVLibraryObject*>(this)->setIdentifier(repaired);
    return repaired;
}

void CVLibraryObject::setIdentifier(const QString& identifier)
{
    setManagedValueForKey(identifier.isNull() ? QVariant() : QVariant(identifier), IdentifierKey);
}

QDateTime CVLibraryObject::lastChangedDate() const
{
    return managedValueForKey(LastChangedDateKey).toDateTime();
}

void CVLibraryObject::setLastChangedDate(const QDateTime& date)
{
    setManagedValueForKey(date.isValid() ? QVariant(date) : QVariant(), LastChangedDateKey);
}

bool CVLibraryObject::canDeleteForSync() const
{
    return true;
}

CVLibraryObject* CVLibraryObject::libraryObjectForEntityName(const QString& entityName,
                                                             platform::ManagedObjectContext* context,
                                                             const QString& identifier)
{
    if (!context || entityName.isEmpty() || identifier.isNull())
        return nullptr;
    platform::FetchRequest request(entityName, platform::Predicate::withFormat(QStringLiteral("identifier == %@"), identifier));
    const QList<platform::ManagedObject*> objects = context->executeFetchRequest(request);
    for (platform::ManagedObject* object : objects)
        if (auto* libraryObject = dynamic_cast<CVLibraryObject*>(object))
            return libraryObject;
    return nullptr;
}

bool CVLibraryObject::libraryObjectForEntityNameIsSystemObject(const QString& entityName,
                                                               platform::ManagedObjectContext* context)
{
    if (!context || !context->persistentStoreCoordinator())
        return false;
    const platform::EntityDescription* entity =
        context->persistentStoreCoordinator()->managedObjectModel().entityNamed(entityName);
    if (!entity)
        return false;
    const QVariant mark = entity->userInfo().value(CVSyncEntityIsSystemObjectKey);
    return mark.typeId() == QMetaType::QString && mark.toString() == QStringLiteral("YES");
}

const platform::KeyValueAccessors* CVLibraryObject::accessors() const
{
    static const platform::Accessors<CVLibraryObject> table =
        platform::Accessors<CVLibraryObject>(platform::ManagedObject::accessors())
            .property(IdentifierKey, &CVLibraryObject::identifier, &CVLibraryObject::setIdentifier);
    return &table;
}
