#pragma once

#include "search/CVRuleCondition.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class CVLabel;

// One field a rule can test: the item's key path, its shown name, its value type with the conditions
// that type offers, and for list fields the values to choose from with their names.
class CVRuleField {
public:
    CVRuleField(const QString& keyString, const QString& name, int valueType);
    CVRuleField(const CVRuleField&) = delete;
    CVRuleField& operator=(const CVRuleField&) = delete;

    static std::shared_ptr<CVRuleField> fieldWithKeyString(const QString& keyString, const QString& name, int valueType);
    // The fields rules can use, in table order ("Name" first); the label field lists "None" and then
    // the given labels sorted by name.
    static QList<std::shared_ptr<CVRuleField>> createFields(const QList<CVLabel*>& labels = {});

    const QString& keyString() const { return m_keyString; }
    const QString& name() const { return m_name; }
    int valueType() const { return m_valueType; }
    // Also makes the conditions of that value type (none for a code without a list), owned by the field.
    void setValueType(int valueType);
    const QList<CVRuleCondition>& conditions() const { return m_conditions; }
    const CVRuleCondition* conditionForType(unsigned conditionType) const;

    // List values and their shown names, in order; a null value stands for "no value" (the label
    // field's "None").
    const QVariantList& valueObjects() const { return m_valueObjects; }
    void setValueObjects(const QVariantList& values) { m_valueObjects = values; }
    const QStringList& valueNames() const { return m_valueNames; }
    // The label field's list: "None", then the labels sorted by name.
    void setLabels(const QList<CVLabel*>& labels);
    void setValueNames(const QStringList& names) { m_valueNames = names; }
    bool valuesAreBound() const { return m_valuesAreBound; }
    void setValuesAreBound(bool bound) { m_valuesAreBound = bound; }
    const QString& valueNameKey() const { return m_valueNameKey; }
    void setValueNameKey(const QString& key) { m_valueNameKey = key; }
    const QVariantMap& bindingOptions() const { return m_bindingOptions; }
    void setBindingOptions(const QVariantMap& options) { m_bindingOptions = options; }
    bool listDefaultIsNull() const { return m_listDefaultIsNull; }
    void setListDefaultIsNull(bool isNull) { m_listDefaultIsNull = isNull; }
    // The stored rule's relationship that keeps the value instead of the value archive ("label").
    const QString& savedValueKey() const { return m_savedValueKey; }
    void setSavedValueKey(const QString& key) { m_savedValueKey = key; }
    bool keyIsToManyRelationship() const { return m_keyIsToManyRelationship; }
    void setKeyIsToManyRelationship(bool toMany) { m_keyIsToManyRelationship = toMany; }

    // The value a rule of this field starts with for the condition.
    QVariant defaultValueForConditionType(unsigned conditionType) const;
    QVariant defaultValueForList() const;
    bool listContainsValue(const QVariant& value) const;

private:
    QString m_keyString;
    QString m_name;
    int m_valueType = 0;
    QList<CVRuleCondition> m_conditions;
    QVariantList m_valueObjects;
    QStringList m_valueNames;
    bool m_valuesAreBound = false;
    QString m_valueNameKey;
    QVariantMap m_bindingOptions;
    bool m_listDefaultIsNull = false;
    QString m_savedValueKey;
    bool m_keyIsToManyRelationship = false;
};
