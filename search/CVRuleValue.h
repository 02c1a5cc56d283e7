#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class CVRuleField;

// One rule as the smart-group sheet edits it: the field's key, a condition, the value type and the
// value. Relative dates are held as text ("7d", "12w") and also read and written as a quantity and unit.
class CVRuleValue {
public:
    static inline const QString CVRuleRelativeDateDayUnit = QStringLiteral("d");
    static inline const QString CVRuleRelativeDateWeekUnit = QStringLiteral("w");
    static inline const QString CVRuleRelativeDateMonthUnit = QStringLiteral("m");
    static inline const QString CVRuleRelativeDateYearUnit = QStringLiteral("y");

    // A new rule for the field: its key, first condition, saved value key, value type and to-many flag,
    // and that condition's default value.
    static std::shared_ptr<CVRuleValue> ruleValueForField(const CVRuleField& field);
    // Moves the rule to another field (a new value type brings the first condition and its default; a
    // list value the new list lacks becomes the list's default).
    void takeValuesFromField(const CVRuleField& field);

    const QString& keyString() const { return m_keyString; }
    void setKeyString(const QString& key) { m_keyString = key; }
    unsigned conditionType() const { return m_conditionType; }
    void setConditionType(unsigned condition) { m_conditionType = condition; }
    int valueType() const { return m_valueType; }
    void setValueType(int type) { m_valueType = type; }
    const QString& savedValueKey() const { return m_savedValueKey; }
    void setSavedValueKey(const QString& key) { m_savedValueKey = key; }
    const QVariant& value() const { return m_value; }
    void setValue(const QVariant& value) { m_value = value; }
    bool keyIsToManyRelationship() const { return m_keyIsToManyRelationship; }
    void setKeyIsToManyRelationship(bool toMany) { m_keyIsToManyRelationship = toMany; }

    int relativeDateQuantity() const { return relativeDateQuantityOfValue(m_value); }
    void setRelativeDateQuantity(int quantity);
    QString relativeDateUnit() const { return relativeDateUnitOfValue(m_value); }
    void setRelativeDateUnit(const QString& unit);

    // The leading integer of a relative-date text, 1 when there is none (or the value is no text).
    static int relativeDateQuantityOfValue(const QVariant& value);
    // The unit letter after the integer when it is exactly one of "d", "w", "m", "y"; otherwise "d".
    static QString relativeDateUnitOfValue(const QVariant& value);

private:
    QString m_keyString;
    unsigned m_conditionType = 0;
    int m_valueType = 0;
    QString m_savedValueKey;
    QVariant m_value;
    bool m_keyIsToManyRelationship = false;
};
