/*
 * Migrates one rule value at a time. The base policy creates the destination objects, then the
 * value is read from the typed source attribute, archived and stored under "value", and outdated
 * saved value keys are cleared.
 */
#include "model/CVRuleValueDataEntityMigrationPolicy.h"

#include "platform/data/KeyedArchiver.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/MigrationManager.h"

const QStringList& CVRuleValueDataEntityMigrationPolicy::CVSmartGroupDeprecatedKeys()
{
    static const QStringList keys { QStringLiteral("stringValue"), QStringLiteral("dateValue"),
        QStringLiteral("doubleValue"), QStringLiteral("longValue"), QStringLiteral("booleanValue") };
    return keys;
}

QString CVRuleValueDataEntityMigrationPolicy::sourceValueKeyForValueType(int valueType, int conditionType)
{
    switch (valueType) {
    case 1:
    case 7:
    case 8:
    case 9:
        return QStringLiteral("stringValue");
    case 2:
        // Value type 2 with condition 301 reads "stringValue"; with condition 304 it reads
        // "dateValue".
        return conditionType >= 300 && conditionType <= 303 ? QStringLiteral("stringValue")
                                                            : QStringLiteral("dateValue");
    case 3:
    case 6:
        return QStringLiteral("doubleValue");
    default:
        return QString();
    }
}

bool CVRuleValueDataEntityMigrationPolicy::createDestinationInstancesForSourceInstance(
    platform::ManagedObject* source, const platform::EntityMapping& mapping,
    platform::MigrationManager& manager, platform::Error* error)
{
    // The base step must run first, because the loop below looks up the destinations it made for
    // this source.
    if (!platform::EntityMigrationPolicy::createDestinationInstancesForSourceInstance(
            source, mapping, manager, error))
        return false;
    const QString key = sourceValueKeyForValueType(source->valueForKey(QStringLiteral("valueType")).toInt(),
        source->valueForKey(QStringLiteral("conditionType")).toInt());
    const QString savedValueKey = QStringLiteral("savedValueKey");
    for (platform::ManagedObject* destination :
        manager.destinationInstancesForEntityMappingNamed(mapping.name, { source })) {
        // With no typed attribute for this kind of rule, "value" stays as the base step left it.
        if (!key.isEmpty()) {
            // The source model may lack the attribute, so it is looked up before being read; a
            // missing or null value is stored as null, not as an archive of nothing.
            const QVariant value
                = source->entity()->attributeNamed(key) ? source->valueForKey(key) : QVariant();
            destination->setValueForKey(value.isNull()
                    ? QVariant()
                    : QVariant(platform::KeyedArchiver::archivedDataWithRootObject(value)),
                QStringLiteral("value"));
        }
        if (CVSmartGroupDeprecatedKeys().contains(destination->valueForKey(savedValueKey).toString()))
            destination->setValueForKey(QVariant(), savedValueKey);
    }
    return true;
}
