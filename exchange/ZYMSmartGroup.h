#pragma once

#include "exchange/ZYMGroup.h"

class ZYMRuleSet;

// A smart group of a predecessor (ZYM) library: a group with a rule set, read after the group's own
// keys. "ZYMStandardSmartGroup" has no fields of its own and reads as this class under its own name.
class ZYMSmartGroup : public ZYMGroup {
public:
    static inline const QString ClassName = QStringLiteral("ZYMSmartGroup");
    static inline const QString ZYMStandardSmartGroupClassName = QStringLiteral("ZYMStandardSmartGroup");

    explicit ZYMSmartGroup(const QString& className = ClassName) : ZYMGroup(className) {}

    QString description() const override;

    ZYMRuleSet* ruleSet() const { return m_ruleSet; }
    void setRuleSet(ZYMRuleSet* ruleSet) { m_ruleSet = ruleSet; }

    static QList<platform::ArchiveCoding> archiveCodings();

private:
    ZYMRuleSet* m_ruleSet = nullptr;
};
