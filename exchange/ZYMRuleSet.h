#pragma once

#include "platform/core/Object.h"
#include "platform/data/ArchiveCoding.h"

#include <QList>

class ZYMRuleValue;

// The rules of a predecessor (ZYM) smart group, in rule order, and whether all must match.
class ZYMRuleSet : public platform::Object {
public:
    static inline const QString ClassName = QStringLiteral("ZYMRuleSet");

    QString className() const override { return ClassName; }
    QString description() const override;

    const QList<ZYMRuleValue*>& ruleValues() const { return m_ruleValues; }
    void setRuleValues(const QList<ZYMRuleValue*>& rules) { m_ruleValues = rules; }
    bool matchAll() const { return m_matchAll; }
    void setMatchAll(bool matchAll) { m_matchAll = matchAll; }

    static platform::ArchiveCoding archiveCoding();

private:
    QList<ZYMRuleValue*> m_ruleValues;
    bool m_matchAll = false;
};
