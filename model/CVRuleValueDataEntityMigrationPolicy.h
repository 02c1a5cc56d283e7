#pragma once

#include "platform/store/EntityMigrationPolicy.h"

#include <QString>
#include <QStringList>

// Rule values to archived values: the typed attribute that held a rule's value (chosen by its value and
// condition types) becomes the keyed archive in "value", and a saved value key that named a typed attribute
// goes.
class CVRuleValueDataEntityMigrationPolicy : public platform::EntityMigrationPolicy {
public:
    bool createDestinationInstancesForSourceInstance(platform::ManagedObject* source,
        const platform::EntityMapping& mapping, platform::MigrationManager& manager,
        platform::Error* error) override;

    // The typed attributes of the older rule values, which saved value keys may still name.
    static const QStringList& CVSmartGroupDeprecatedKeys();
    // The source attribute that holds a rule's value: "stringValue" for strings, texts, tokens, text
    // contents and relative dates (conditions 300 to 303), "dateValue" for other dates, "doubleValue" for
    // sizes and ratings; empty for lists, multiple choices and anything else.
    static QString sourceValueKeyForValueType(int valueType, int conditionType);
};
