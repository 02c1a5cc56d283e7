/*
 * Gives library objects a lasting identifier and turns them into plain maps and back, for property
 * lists and for sync. Both forms walk the entity's attributes and relationships, let marks in the
 * model's user info decide what takes part, and write a relationship as the identifiers of its
 * targets. Coming back, attributes pass through recordValueFitsAttribute and relationships are
 * looked up with libraryObjectForEntityName, so a target must already be in the store to be
 * linked. A property list record is checked before its object is inserted; a sync record is
 * checked by validateSyncRecord, which updateFromSyncRecord does not call itself.
 */
#include "model/CVLibraryObject.h"

#include "model/CVLibraryConstants.h"
#include "model/EntityDescriptionExtensions.h"
#include "platform/core/Accessors.h"
#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/store/AttributeDescription.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/RelationshipDescription.h"
#include "util/LogLine.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "util/StringExtensions.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

namespace {
const QString IdentifierKey = QStringLiteral("identifier");
const QString LastChangedDateKey = QStringLiteral("lastChangedDate");

// The mark overrides the default in both directions. An ordinary property is in unless marked
// "YES"; a transient one is out unless marked "NO". With no mark at all, a stored title would be
// written and a transient count would not.
bool inPropertyList(const platform::PropertyDescription& property)
{
    const QString mark = property.userInfo().value(CVExcludeFromPropertyListKey).toString();
    return mark != QLatin1String("YES") && (!property.isTransient() || mark == QLatin1String("NO"));
}

// Here only an explicit "NO" keeps a property out. Being transient does not matter, so a transient
// property that must not be synced needs the mark.
bool inSyncRecord(const platform::PropertyDescription& property)
{
    return property.userInfo().value(CVSyncableKey).toString() != QLatin1String("NO");
}

// A value that stands for none: absent or the null placeholder.
bool isNone(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// The identifiers of a relationship entry from outside; anything that is not a string is dropped.
QStringList identifiersIn(const QVariant& value)
{
    QStringList identifiers;
    // A lone string or byte array counts as a list of one. Inside a list only strings are taken,
    // so "A", 5, "B" gives "A" and "B".
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        identifiers << value.toString();
        return identifiers;
    }
    for (const QVariant& each : value.toList()) {
        if (each.typeId() == QMetaType::QString)
            identifiers << each.toString();
    }
    return identifiers;
}

// Tests the type the variant holds, not whether it could be converted: the string "5" is no number
// here, though QVariant would turn it into one.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
} // namespace

CVLibraryObject::CVLibraryObject() = default;
CVLibraryObject::~CVLibraryObject() = default;

// A fresh identifier on each call, so a caller must store the answer if it is to stay the object's
// identifier.
QString CVLibraryObject::defaultIdentifier() const
{
    return HSExtensions::UUIDString();
}

void CVLibraryObject::awakeFromInsert()
{
    platform::ManagedObject::awakeFromInsert();
    const QString identifier = defaultIdentifier();
    // A null identifier is stored as an absent value rather than as an empty string. identifier()
    // treats both as missing and tries again on the next read.
    setPrimitiveValueForKey(identifier.isNull() ? QVariant() : QVariant(identifier), IdentifierKey);
}

QString CVLibraryObject::identifier() const
{
    // Reading can write: an object without an identifier, or with an empty one, is given a default
    // that is stored at once, so the next read answers the same. Records that name this object as
    // a target depend on that.
    const QString stored = managedValueForKey(IdentifierKey).toString();
    if (!stored.isEmpty())
        return stored;
    const QString repaired = defaultIdentifier();
    // With no default to offer, nothing is stored and the empty identifier goes back to the
    // caller.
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
    // An invalid date clears the attribute, and an absent attribute reads back as an invalid date,
    // so "no date" survives the round trip.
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
    // Only a null identifier is turned away here; an empty but non-null one is still looked up.
    if (!context || entityName.isEmpty() || identifier.isNull())
        return nullptr;
    platform::FetchRequest request(entityName, platform::Predicate::withFormat(QStringLiteral("identifier == %@"), identifier));
    const QList<platform::ManagedObject*> objects = context->executeFetchRequest(request);
    // If several objects share the identifier, the first one fetched that is a CVLibraryObject
    // wins. The fetch sets no order, so callers must not count on which it is.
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
    // The mark must be the string "YES"; a boolean true in the user info does not count. An
    // unknown entity or a missing context also answers false.
    const QVariant mark = entity->userInfo().value(CVSyncEntityIsSystemObjectKey);
    return mark.typeId() == QMetaType::QString && mark.toString() == QStringLiteral("YES");
}

const platform::KeyValueAccessors* CVLibraryObject::accessors() const
{
    // Starts from the base class's table and adds the identifier, so access by key can reach the
    // getter with its repair. The table is built once and shared by all objects.
    static const platform::Accessors<CVLibraryObject> table =
        platform::Accessors<CVLibraryObject>(platform::ManagedObject::accessors())
            .property(IdentifierKey, &CVLibraryObject::identifier, &CVLibraryObject::setIdentifier);
    return &table;
}

// The gate for attribute values from outside, used by both record forms. It judges the held type
// and, for text and data, the size. Callers sort out absent values first, since an absent one
// would be refused for most types. reason is set only on refusal and may be null.
bool CVLibraryObject::recordValueFitsAttribute(const QVariant& value, const platform::AttributeDescription& attribute, QString* reason)
{
    using platform::AttributeType;
    auto refuse = [&](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    switch (attribute.attributeType()) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
    case AttributeType::Double:
    case AttributeType::Float:
        // Booleans and numbers are not told apart: a 1 fits a Boolean attribute, and true fits an
        // Integer16.
        return isNumber(value) ? true : refuse(QStringLiteral("not a number"));
    case AttributeType::String:
        if (value.typeId() != QMetaType::QString)
            return refuse(QStringLiteral("not a string"));
        // QString holds two bytes per UTF-16 unit, so the limit is compared in bytes: a string of
        // size 10 counts as 20. The widening to qint64 comes before the doubling so that it cannot
        // overflow.
        return qint64(value.toString().size()) * 2 <= MaximumRecordValueSize ? true : refuse(QStringLiteral("too large"));
    case AttributeType::Date:
        return value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid() ? true : refuse(QStringLiteral("not a date"));
    case AttributeType::Binary:
        if (value.typeId() != QMetaType::QByteArray)
            return refuse(QStringLiteral("not data"));
        return value.toByteArray().size() <= MaximumRecordValueSize ? true : refuse(QStringLiteral("too large"));
    // For these types the model names no plain value type to compare with, so any value passes.
    case AttributeType::Transformable:
    case AttributeType::Undefined:
        return true;
    }
    return true;
}

// Absent attributes and empty to-one relationships are left out of the map, while a to-many
// relationship is written even when empty. setValuesFromPropertyListRepresentation reads the map
// back.
QVariantMap CVLibraryObject::propertyListRepresentation() const
{
    QVariantMap record;
    record.insert(CVPropertyListEntityNameKey, entity()->name());
    const auto attributes = HSExtensions::allAttributesByName(entity());
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (!inPropertyList(*it.value()))
            continue;
        // The identifier goes through its getter, so an object that had none receives one before
        // it is written.
        const QVariant value = it.key() == IdentifierKey ? QVariant(identifier()) : valueForKey(it.key());
        if (!isNone(value))
            record.insert(it.key(), value);
    }
    const auto relationships = HSExtensions::allRelationshipsByName(entity());
    for (auto it = relationships.begin(); it != relationships.end(); ++it) {
        if (!inPropertyList(*it.value()))
            continue;
        if (it.value()->isToMany()) {
            QVariantList identifiers;
            for (platform::ManagedObject* target : objectsForKey(it.key())) {
                // A target that is not a CVLibraryObject has no identifier to write and is left
                // out.
                if (auto* object = dynamic_cast<CVLibraryObject*>(target))
                    identifiers << object->identifier();
            }
            record.insert(it.key(), identifiers);
        } else if (auto* target = dynamic_cast<CVLibraryObject*>(objectForKey(it.key()))) {
            record.insert(it.key(), target->identifier());
        }
    }
    return record;
}

// Works in three steps: find the entity, check the values, then insert and fill. A null answer
// comes with an error.
CVLibraryObject* CVLibraryObject::recordFromPropertyListRepresentation(const QVariantMap& record,
                                                                       platform::ManagedObjectContext* context,
                                                                       platform::Error* error)
{
    const QString entityName = record.value(CVPropertyListEntityNameKey).toString();
    // A null context ends in the same error as an unknown name. A context that is given must have
    // a coordinator, as that is used without a test.
    const platform::EntityDescription* entity =
        context ? context->persistentStoreCoordinator()->managedObjectModel().entityNamed(entityName) : nullptr;
    if (!entity || entity->isAbstract()) {
        platform::setError(error, platform::Error::make(CVLibraryObjectErrorDomain, CVInvalidRecordValueCode,
                                                        platform::formatString(platform::localizedString(QStringLiteral("The record names no known kind of library object (\"%@\").")),
                                                                               entityName.left(100))));
        // The name comes from the record and may be of any length, so the message above shows at
        // most its first 100 characters.
        return nullptr;
    }
    // Every value is checked before the object exists, so a refused record leaves nothing behind.
    const auto attributes = HSExtensions::allAttributesByName(entity);
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const QVariant value = record.value(it.key());
        QString reason;
        // Absent values are let through even for required attributes; the filling step merely logs
        // those. Relationship entries are not checked here either.
        if (inPropertyList(*it.value()) && !isNone(value) && !recordValueFitsAttribute(value, *it.value(), &reason)) {
            platform::setError(error, platform::Error::make(CVLibraryObjectErrorDomain, CVInvalidRecordValueCode,
                                                            platform::formatString(platform::localizedString(QStringLiteral("Attribute \"%1$@\" of entity \"%2$@\" has a value that cannot be used.")),
                                                                                   it.key(), entityName),
                                                            reason));
            return nullptr;
        }
    }
    auto* object = dynamic_cast<CVLibraryObject*>(context->insertNewObjectForEntityForName(entityName));
    // Reached when the insertion gives nothing, or an object whose class does not derive from
    // CVLibraryObject.
    if (!object) {
        platform::setError(error, platform::Error::make(CVLibraryObjectErrorDomain, CVInvalidRecordValueCode,
                                                        platform::formatString(platform::localizedString(QStringLiteral("The record names no known kind of library object (\"%@\").")),
                                                                               entityName)));
        return nullptr;
    }
    object->setValuesFromPropertyListRepresentation(record);
    return object;
}

// Fills an object from a record and reports no failure: what cannot be used is passed over.
// Attributes come first, then relationships, whose targets are searched for in the object's own
// context.
void CVLibraryObject::setValuesFromPropertyListRepresentation(const QVariantMap& record)
{
    const auto attributes = HSExtensions::allAttributesByName(entity());
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (!inPropertyList(*it.value()))
            continue;
        const QVariant value = record.value(it.key());
        if (!isNone(value)) {
            // No reason is asked for, and a value that does not fit leaves the attribute as it
            // was. For a freshly inserted object the same test has already passed.
            if (recordValueFitsAttribute(value, *it.value(), nullptr))
                setValueForKey(value, it.key());
        } else if (!it.value()->isOptional()) {
            // The identifier logged is the one in the record, which may itself be the missing
            // value and then shows as empty.
            util::logLine(platform::formatString(QStringLiteral("Missing attribute of name %@ for library object with identifier %@"), it.key(),
                                                 record.value(IdentifierKey).toString()));
        }
    }
    const auto relationships = HSExtensions::allRelationshipsByName(entity());
    for (auto it = relationships.begin(); it != relationships.end(); ++it) {
        if (!inPropertyList(*it.value()))
            continue;
        const QString destination = it.value()->destinationEntity()->name();
        if (it.value()->isToMany()) {
            QVariantList targets;
            QSet<platform::ManagedObject*> seen;
            for (const QString& each : identifiersIn(record.value(it.key()))) {
                // Identifiers that find no object are dropped. Targets created later are not
                // linked afterwards, so a caller restoring several records has to make the targets
                // first.
                CVLibraryObject* target = libraryObjectForEntityName(destination, managedObjectContext(), remappedRelationshipIdentifier(each));
                // Two different entries can lead to one object, for instance "Library" and that
                // library's own identifier, so the test is on the object and not on the text.
                if (target && !seen.contains(target)) {
                    seen.insert(target);
                    targets << platform::fromObject(target);
                }
            }
            // The whole set is replaced. A record without this key gives an empty list and so
            // removes the existing links.
            setValueForKey(targets, it.key());
        } else {
            const QVariant value = record.value(it.key());
            // Unlike a to-many relationship, a to-one that is missing or empty in the record keeps
            // its present target.
            if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
                continue;
            CVLibraryObject* target = libraryObjectForEntityName(destination, managedObjectContext(), remappedRelationshipIdentifier(value.toString()));
            // A named target that cannot be found clears the relationship instead of keeping the
            // old one.
            setValueForKey(target ? platform::fromObject(target) : QVariant(), it.key());
        }
    }
}

// Three entity names may stand in a record in place of an identifier. Each is exchanged for the
// identifier of an object of that entity in this store: "RootFolder" becomes "ABC" if the root
// folder fetched here is called "ABC". Any other text comes back unchanged and without a fetch.
QString CVLibraryObject::remappedRelationshipIdentifier(const QString& identifier) const
{
    if (identifier != QLatin1String("Library") && identifier != QLatin1String("LibraryGroup") && identifier != QLatin1String("RootFolder"))
        return identifier;
    platform::ManagedObjectContext* context = managedObjectContext();
    // The name is looked up in the model before it is used for a fetch, so a model lacking that
    // entity gets the text back as it was.
    if (!context || !context->persistentStoreCoordinator()->managedObjectModel().entityNamed(identifier))
        return identifier;
    platform::FetchRequest request(identifier);
    request.setFetchLimit(1);
    const QList<platform::ManagedObject*> found = context->executeFetchRequest(request);
    auto* object = found.isEmpty() ? nullptr : dynamic_cast<CVLibraryObject*>(found.first());
    return object ? object->identifier() : identifier;
}

// Differs from the property list form in its marks and in its relationships: each one is a list of
// identifiers, with none or one entry for a to-one, and is present even when empty.
QVariantMap CVLibraryObject::syncRecord() const
{
    QVariantMap record;
    // The entity name is prefixed with the client identifier and a dot, so it is not the bare name
    // that entityNamed expects.
    record.insert(ISyncRecordEntityNameKey, platform::formatString(QStringLiteral("%@.%@"), CVAppSyncClientIdentifier, entity()->name()));
    const auto attributes = HSExtensions::allAttributesByName(entity());
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (!inSyncRecord(*it.value()))
            continue;
        const QVariant value = it.key() == IdentifierKey ? QVariant(identifier()) : valueForKey(it.key());
        if (!isNone(value))
            record.insert(it.key(), value);
    }
    const auto relationships = HSExtensions::allRelationshipsByName(entity());
    for (auto it = relationships.begin(); it != relationships.end(); ++it) {
        if (!inSyncRecord(*it.value()))
            continue;
        QStringList identifiers;
        if (it.value()->isToMany()) {
            for (platform::ManagedObject* target : objectsForKey(it.key())) {
                if (auto* object = dynamic_cast<CVLibraryObject*>(target))
                    identifiers << object->identifier();
            }
            // Sorted so that the same set of targets gives the same list, whatever order the
            // objects came in. A comparison of two records then shows no false change.
            std::sort(identifiers.begin(), identifiers.end());
        } else if (auto* target = dynamic_cast<CVLibraryObject*>(objectForKey(it.key()))) {
            identifiers << target->identifier();
        }
        record.insert(it.key(), QVariant(identifiers).toList());
    }
    return record;
}

// Changes nothing in the object and stops at the first attribute that fails. Relationships are not
// looked at, since updateFromSyncRecord drops targets it cannot find.
bool CVLibraryObject::validateSyncRecord(const QVariantMap& record, platform::Error* error) const
{
    const auto attributes = HSExtensions::allAttributesByName(entity());
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (!inSyncRecord(*it.value()))
            continue;
        const QVariant value = record.value(it.key());
        if (isNone(value)) {
            // Only being optional excuses a missing value here; a default in the model does not.
            if (it.value()->isOptional())
                continue;
            platform::setError(error, platform::Error::make(CVLibraryObjectErrorDomain, CVMissingRequiredSyncAttributeCode,
                                                            platform::formatString(platform::localizedString(QStringLiteral("Attribute \"%1$@\" of entity \"%2$@\" is a required value and missing.")),
                                                                                   it.key(), entity()->name())));
            return false;
        }
        QString reason;
        // The placeholder passes for an attribute of any type, so it must be tested before the
        // type check, which would refuse it for a number or a date.
        if (value.typeId() == QMetaType::QString && value.toString() == CVSyncAttributeAlreadyProcessedPlaceholder)
            continue;
        if (!recordValueFitsAttribute(value, *it.value(), &reason)) {
            platform::setError(error, platform::Error::make(CVLibraryObjectErrorDomain, CVInvalidRecordValueCode,
                                                            platform::formatString(platform::localizedString(QStringLiteral("Attribute \"%1$@\" of entity \"%2$@\" has a value that cannot be used.")),
                                                                                   it.key(), entity()->name()),
                                                            reason));
            return false;
        }
    }
    return true;
}

// Applies a sync record to an existing object and answers true in every case. Values that do not
// fit are skipped, so a caller who needs to know about them must run validateSyncRecord first.
bool CVLibraryObject::updateFromSyncRecord(const QVariantMap& record, platform::Error* error)
{
    Q_UNUSED(error);
    const auto attributes = HSExtensions::allAttributesByName(entity());
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (!inSyncRecord(*it.value()))
            continue;
        const QVariant value = record.value(it.key());
        // The placeholder means the value was dealt with elsewhere. Without this test a string
        // attribute would be given the placeholder text itself.
        if (value.typeId() == QMetaType::QString && value.toString() == CVSyncAttributeAlreadyProcessedPlaceholder)
            continue;
        if (!isNone(value)) {
            // A value the validation would refuse is never applied, whoever calls.
            if (recordValueFitsAttribute(value, *it.value(), nullptr))
                setValueForKey(value, it.key());
        } else if (it.value()->isOptional() || it.value()->defaultValue().isValid()) {
            setValueForKey(it.value()->defaultValue(), it.key());
        } else {
            util::logLine(platform::formatString(QStringLiteral("Not setting nil value for attribute: %@"), it.key()));
        }
    }
    const QVariantMap remap = record.value(CVSyncRemapppedIdentifiersKey).toMap();
    // The record may carry its own table of replaced identifiers. With "A" mapped to "B", a link
    // to "A" goes to "B", while "C" stays as it is. A replacement that is not a string is ignored.
    auto remapped = [&](const QString& identifier) {
        const QVariant replacement = remap.value(identifier);
        return replacement.typeId() == QMetaType::QString ? replacement.toString() : identifier;
    };
    const auto relationships = HSExtensions::allRelationshipsByName(entity());
    for (auto it = relationships.begin(); it != relationships.end(); ++it) {
        if (!inSyncRecord(*it.value()))
            continue;
        const QVariant value = record.value(it.key());
        if (value.typeId() == QMetaType::QString && value.toString() == CVSyncAttributeAlreadyProcessedPlaceholder)
            continue;
        const QString destination = it.value()->destinationEntity()->name();
        // Sync relationships are expected as lists, so a lone string counts as no identifiers,
        // although identifiersIn would accept it. The relationship is then emptied.
        const QStringList identifiers = value.typeId() == QMetaType::QString ? QStringList() : identifiersIn(value);
        if (it.value()->isToMany()) {
            QVariantList targets;
            QSet<platform::ManagedObject*> seen;
            for (const QString& each : identifiers) {
                CVLibraryObject* target = libraryObjectForEntityName(destination, managedObjectContext(), remapped(each));
                // Remapping can make two entries equal: with "A" mapped to "B", the list "A", "B"
                // must give one link, not two.
                if (target && !seen.contains(target)) {
                    seen.insert(target);
                    targets << platform::fromObject(target);
                }
            }
            setValueForKey(targets, it.key());
        } else {
            // For a to-one relationship only the first identifier counts. An empty list, an empty
            // replacement or an unknown target clears it, unlike in the property list form, where
            // a missing entry keeps the old target.
            const QString first = identifiers.isEmpty() ? QString() : remapped(identifiers.first());
            CVLibraryObject* target = first.isEmpty() ? nullptr : libraryObjectForEntityName(destination, managedObjectContext(), first);
            setValueForKey(target ? platform::fromObject(target) : QVariant(), it.key());
        }
    }
    return true;
}

// Checks that a name in a record can serve as one file name and cannot lead to another folder. It
// alters nothing, and error is set only when the answer is false.
bool CVLibraryObject::recordNameIsOneComponent(const QVariantMap& record, const QString& key, const QString& entityName,
                                               platform::Error* error)
{
    const QVariant value = record.value(key);
    // An absent name, or one marked as already processed, brings no new text to check, so it
    // passes.
    if (isNone(value) || (value.typeId() == QMetaType::QString && value.toString() == CVSyncAttributeAlreadyProcessedPlaceholder))
        return true;
    // An empty name is no name: the object has none yet.
    const QString name = value.toString();
    // "." and ".." are refused only as whole names, so "a..b" passes while "a/b" does not. A null
    // character is refused because C file functions would end the name there. The type is tested
    // too, as toString would also turn a number or data into text.
    const bool plain = value.typeId() == QMetaType::QString && name != QLatin1String(".")
                       && name != QLatin1String("..") && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
    if (!plain)
        platform::setError(error, platform::Error::make(CVLibraryObjectErrorDomain, CVInvalidRecordValueCode,
                                                        platform::formatString(platform::localizedString(QStringLiteral("Attribute \"%1$@\" of entity \"%2$@\" has a value that cannot be used.")),
                                                                               key, entityName),
                                                        QStringLiteral("A name must be one file name, without \"/\".")));
    return plain;
}
