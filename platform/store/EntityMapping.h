#pragma once

#include "platform/store/Expression.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace platform {

// How one destination property gets its value: a value expression evaluated with $source (the source
// instance), $manager (the migration manager), $entityMapping and $destination bound.
struct PropertyMapping {
    QString name;
    ExpressionPtr valueExpression; // null: the property is left as the destination's default
    QVariantMap userInfo;
    // Set when the expression is just "$source.<key>": the value is then read straight from the source.
    QString sourceKey;
};

// One step of a mapping model: which source entity's instances become which destination entity's, and how.
struct EntityMapping {
    enum class Type { Copy, Add, Remove, Transform, Custom };

    QString name;
    Type type = Type::Copy;
    QString sourceEntityName;
    QString destinationEntityName;
    // Class name of the entity migration policy (registered with EntityMigrationPolicy); empty: the default.
    QString entityMigrationPolicyClassName;
    // Source instances: the source entity's own (sub-entities only when asked), filtered by the predicate.
    bool includesSubentities = false;
    QString sourcePredicateFormat;
    QList<PropertyMapping> attributeMappings;
    QList<PropertyMapping> relationshipMappings;
    QVariantMap userInfo;
};

} // namespace platform
