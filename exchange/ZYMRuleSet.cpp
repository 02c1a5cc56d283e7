/*
 * Prints a rule set and moves it into and out of an archive. The coding pairs two functions over
 * the same two keys: the encoder writes them from an existing set, and the decoder reads both
 * before it creates one, so a failed read yields an invalid variant and no half-filled set.
 */
#include "exchange/ZYMRuleSet.h"

#include "exchange/ZYMArchiveReader.h"
#include "exchange/ZYMCodingSupport.h"
#include "exchange/ZYMRuleValue.h"
#include "platform/core/Format.h"

QString ZYMRuleSet::description() const
{
    // The rules are joined inside one pair of parentheses, so a set without rules prints
    // "ruleValues = ()".
    QStringList rules;
    for (const ZYMRuleValue* rule : m_ruleValues)
        rules << rule->description();
    return platform::formatString(QStringLiteral("%@, matchAll = %@, ruleValues = %@"), platform::Object::description(),
                                  m_matchAll ? QStringLiteral("YES") : QStringLiteral("NO"),
                                  QStringLiteral("(") + rules.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

platform::ArchiveCoding ZYMRuleSet::archiveCoding()
{
    return platform::ArchiveCoding{
        ClassName,
        {},
        QMetaType(),
        [](const QVariant& value, platform::Coder& coder) {
            const auto* ruleSet = static_cast<const ZYMRuleSet*>(platform::toObject(value));
            coder.encodeObject(ZYMCoding::objectList(ruleSet->ruleValues()), QStringLiteral("ruleValues"));
            coder.encodeBool(ruleSet->matchAll(), QStringLiteral("matchAll"));
        },
        [](platform::Coder& coder) -> QVariant {
            const QList<ZYMRuleValue*> rules = ZYMCoding::decodeArrayOfClass<ZYMRuleValue>(coder, QStringLiteral("ruleValues"));
            const bool matchAll = coder.decodeBool(QStringLiteral("matchAll"));
            // This one check covers both reads above, so it has to stay after the last of them.
            if (coder.hasFailed())
                return {};
            auto* ruleSet = ZYMArchiveReader::make<ZYMRuleSet>();
            ruleSet->setRuleValues(rules);
            ruleSet->setMatchAll(matchAll);
            return platform::fromObject(ruleSet);
        }};
}
