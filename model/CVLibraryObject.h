#pragma once

#include "platform/store/ManagedObject.h"

#include <QString>

namespace platform {
class ManagedObjectContext;
}

// Base of every object kept in a library's store. It gives each object a string identifier that stays the
// same through export, import and synchronisation (store object IDs do not), finds objects by entity and
// identifier, and tells which entities hold system objects.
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

protected:
    const platform::KeyValueAccessors* accessors() const override;
};
