#pragma once

#include "platform/core/Object.h"
#include "platform/data/ArchiveCoding.h"

#include <QString>
#include <QVariant>

// One rule of a predecessor (ZYM) smart group: the item property it tests, the predecessor's condition
// code and the value compared with (a ZYMCategory for a rule on the category), with the mappings onto
// the program's rule key, value type and condition.
class ZYMRuleValue : public platform::Object {
public:
    static inline const QString ClassName = QStringLiteral("ZYMRuleValue");

    QString className() const override { return ClassName; }
    QString description() const override;

    const QString& keyString() const { return m_keyString; }
    void setKeyString(const QString& key) { m_keyString = key; }
    int conditionType() const { return m_conditionType; }
    void setConditionType(int condition) { m_conditionType = condition; }
    const QVariant& value() const { return m_value; }
    void setValue(const QVariant& value) { m_value = value; }

    // "category" becomes "label"; every other key stays.
    QString corvaleKeyString() const;
    // The program's rule value type for the mapped key: 1 string, 2 date, 4 list, 6 rating, 7 text,
    // 8 tokens.
    int corvaleValueType() const;
    // The program's rule condition for the predecessor code; 0, 3 and unknown codes are "is" (3).
    unsigned corvaleConditionType() const;
    static unsigned corvaleConditionTypeForZYMConditionType(int condition);

    static platform::ArchiveCoding archiveCoding();

private:
    QString m_keyString;
    int m_conditionType = 0;
    QVariant m_value;
};
