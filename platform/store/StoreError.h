#pragma once

#include "platform/core/Error.h"

#include <QString>

namespace platform {

// Error domain and codes of the object store. The codes are the ones callers test for (validation,
// merge conflicts, incompatible or corrupt stores, migration).
namespace StoreError {
inline const QString Domain = QStringLiteral("NSCocoaErrorDomain");

enum Code : qint64 {
    FileNoSuchFile = 260,
    FileReadCorruptFile = 259,
    FileReadUnknown = 256,
    FileWriteUnknown = 512,
    ManagedObjectValidation = 1550,
    ValidationMultipleErrors = 1560,
    ValidationMissingMandatoryProperty = 1570,
    ValidationRelationshipLacksMinimumCount = 1580,
    ValidationRelationshipExceedsMaximumCount = 1590,
    ValidationRelationshipDeniedDelete = 1600,
    ValidationNumberTooLarge = 1610,
    ValidationStringTooLong = 1660,
    ValidationInvalidType = 1550,
    ManagedObjectContextLocking = 132000,
    PersistentStoreCoordinatorLocking = 132010,
    ManagedObjectReferentialIntegrity = 133000,
    ManagedObjectExternalRelationship = 133010,
    ManagedObjectMerge = 133020,
    PersistentStoreInvalidType = 134000,
    PersistentStoreTypeMismatch = 134010,
    PersistentStoreIncompatibleSchema = 134020,
    PersistentStoreSave = 134030,
    PersistentStoreIncompleteSave = 134040,
    PersistentStoreOperation = 134070,
    PersistentStoreOpen = 134080,
    PersistentStoreTimeout = 134090,
    PersistentStoreIncompatibleVersionHash = 134100,
    Migration = 134110,
    MigrationCancelled = 134120,
    MigrationMissingSourceModel = 134130,
    MigrationMissingMappingModel = 134140,
    MigrationManagerSourceStore = 134150,
    MigrationManagerDestinationStore = 134160,
    EntityMigrationPolicy = 134170,
    InferredMappingModel = 134190,
    ModelLoad = 134500,
    PredicateParse = 134600,
};

// Key of Error user info holding the list of errors folded into a ValidationMultipleErrors error.
inline const QString DetailedErrorsKey = QStringLiteral("NSDetailedErrors");
inline const QString ValidationKeyErrorKey = QStringLiteral("NSValidationErrorKey");
inline const QString ValidationObjectErrorKey = QStringLiteral("NSValidationErrorObject");

inline Error make(qint64 code, const QString& description, const QString& reason = {})
{
    return Error::make(Domain, code, description, reason);
}
} // namespace StoreError

} // namespace platform
