/*
 * Archives smart groups under two class names with one pair of functions. Both directions handle
 * the plain group's fields first and the rule set after them, and the class name of the coding is
 * handed to the group created on reading.
 */
#include "exchange/ZYMSmartGroup.h"

#include "exchange/ZYMArchiveReader.h"
#include "exchange/ZYMCodingSupport.h"
#include "exchange/ZYMRuleSet.h"
#include "platform/core/Format.h"

QString ZYMSmartGroup::description() const
{
    return platform::formatString(QStringLiteral("%@ ruleSet = %@"), ZYMGroup::description(),
                                  m_ruleSet ? m_ruleSet->description() : QStringLiteral("(null)"));
}

QList<platform::ArchiveCoding> ZYMSmartGroup::archiveCodings()
{
    QList<platform::ArchiveCoding> codings;
    for (const QString& name : {ClassName, ZYMStandardSmartGroupClassName}) {
        // The second list names the ancestors nearest first: the standard group has ZYMSmartGroup,
        // then ZYMGroup.
        codings << platform::ArchiveCoding{
            name,
            name == ClassName ? QStringList{ZYMGroup::ClassName} : QStringList{ClassName, ZYMGroup::ClassName},
            QMetaType(),
            [](const QVariant& value, platform::Coder& coder) {
                const auto* group = static_cast<const ZYMSmartGroup*>(platform::toObject(value));
                group->encodeGroup(coder);
                ZYMCoding::encodeObjectIfAny(coder, group->ruleSet(), QStringLiteral("ruleSet"));
            },
            [name](platform::Coder& coder) -> QVariant {
                // The name is captured by value because this function runs long after the loop
                // variable is gone.
                auto* group = ZYMArchiveReader::make<ZYMSmartGroup>(name);
                if (!group->decodeGroup(coder))
                    return {};
                group->setRuleSet(ZYMCoding::decodeObjectOfClass<ZYMRuleSet>(coder, QStringLiteral("ruleSet")));
                return coder.hasFailed() ? QVariant() : platform::fromObject(group);
            }};
    }
    return codings;
}
