#pragma once

#include "platform/store/ManagedObject.h"

#include <QString>
#include <QVariantMap>

namespace platform {
class AttributeDescription;
class Error;
class ManagedObjectContext;
}

// Base of every object kept in a library's store. It gives each object a string identifier that stays the
// same through export, import and synchronisation (store object IDs do not), finds objects by entity and
// identifier, and tells which entities hold system objects.
//
// Every library object has two dictionary forms (propertyListRepresentation /
// recordFromPropertyListRepresentation, syncRecord / validateSyncRecord / updateFromSyncRecord), walked from
// the entity description, relationships as identifiers; a value from outside is applied only when it is of
// its attribute's type and at most 64 MiB (recordValueFitsAttribute).
class CVLibraryObject : public platform::ManagedObject {
public:
    CVLibraryObject();
    ~CVLibraryObject() override;

    // The identifier a new object of the class receives: a fresh UUID string here; system-object classes
    // answer their fixed identifier, and classes whose identifier follows a value set later answer a null
    // string until that value is known. Depends on nothing but the class and those values.
    virtual QString defaultIdentifier() const;

    // Stores defaultIdentifier() as the primitive value, so insertion sends no change notice. Subclasses
    // chain to this first.
    void awakeFromInsert() override;

    // The stored identifier. An empty one (objects of older stores saved without one) is repaired on
    // first read: defaultIdentifier() is stored through the ordinary setter, so the object becomes
    // changed, and answered.
    QString identifier() const;
    void setIdentifier(const QString& identifier);

    QDateTime lastChangedDate() const;
    void setLastChangedDate(const QDateTime& date);

    // Whether synchronisation may delete the object; system objects answer false.
    virtual bool canDeleteForSync() const;

    // The first object of entityName (its sub-entities included) in context whose identifier equals
    // identifier exactly (case-sensitive), or null when there is none or the fetch fails. With duplicates
    // any one of them is answered.
    static CVLibraryObject* libraryObjectForEntityName(const QString& entityName,
                                                       platform::ManagedObjectContext* context,
                                                       const QString& identifier);
    // True exactly when the entity's userInfo marks it as holding system objects ("YES").
    static bool libraryObjectForEntityNameIsSystemObject(const QString& entityName,
                                                         platform::ManagedObjectContext* context);

    // The two dictionary forms of every library object, built from its entity description: the library
    // property list record (export and import of whole libraries) and the sync record (pushed to and
    // pulled from synchronisation). Relationships travel as the targets' identifiers.
    static inline const QString CVPropertyListEntityNameKey = QStringLiteral("com.halvern.Corvale.EntityName");
    static inline const QString ISyncRecordEntityNameKey = QStringLiteral("com.apple.syncservices.RecordEntityName");
    static inline const QString CVAppSyncClientIdentifier = QStringLiteral("com.halvern.Corvale");
    static inline const QString CVSyncRemapppedIdentifiersKey = QStringLiteral("CVSyncRemapppedIdentifiers");
    static inline const QString CVSyncAttributeAlreadyProcessedPlaceholder = QStringLiteral("CVSyncAttributeAlreadyProcessedPlaceholder");
    static inline const QString CVLibraryObjectErrorDomain = QStringLiteral("LibraryObject");
    static constexpr int CVMissingRequiredSyncAttributeCode = 10001;
    // A record value that is not of its attribute's type, or larger than a library value can be.
    static constexpr int CVInvalidRecordValueCode = 10002;
    static constexpr qint64 MaximumRecordValueSize = qint64(64) * 1024 * 1024;

    QVariantMap propertyListRepresentation() const;
    // A new object of the record's entity in context, filled from the record; null with an error when the
    // record names no entity of the model or one of its values is refused.
    static CVLibraryObject* recordFromPropertyListRepresentation(const QVariantMap& record, platform::ManagedObjectContext* context,
                                                                 platform::Error* error = nullptr);
    virtual void setValuesFromPropertyListRepresentation(const QVariantMap& record);
    // "Library", "LibraryGroup" and "RootFolder" stand for this library's own object of that entity.
    QString remappedRelationshipIdentifier(const QString& identifier) const;

    virtual QVariantMap syncRecord() const;
    // True when the record may be applied: every required attribute present and every value of its
    // attribute's type and within size.
    virtual bool validateSyncRecord(const QVariantMap& record, platform::Error* error = nullptr) const;
    virtual bool updateFromSyncRecord(const QVariantMap& record, platform::Error* error = nullptr);

    // Whether a name from outside (a file or folder name) is one plain component: no "/", not "." or "..",
    // no NUL (an empty name is no name). Refused records say so under key.
    static bool recordNameIsOneComponent(const QVariantMap& record, const QString& key, const QString& entityName,
                                         platform::Error* error);
    // Whether a value from outside fits the attribute (type and size); the message says why not.
    static bool recordValueFitsAttribute(const QVariant& value, const platform::AttributeDescription& attribute, QString* reason);

protected:
    const platform::KeyValueAccessors* accessors() const override;
};
