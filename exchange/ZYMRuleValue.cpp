/*
 * Translates a predecessor rule into the program's key, value type and condition, and archives the
 * rule itself. The translation is computed on request and never stored: the fields stay as they
 * were read, and the encoder writes those raw fields, so a rule can be written back with its own
 * key and code. The value type depends on the translated key.
 */
#include "exchange/ZYMRuleValue.h"

#include "exchange/ZYMArchiveReader.h"
#include "exchange/ZYMCategory.h"
#include "exchange/ZYMCodingSupport.h"
#include "platform/core/Format.h"

QString ZYMRuleValue::description() const
{
    QString value;
    // QVariant::toString() gives an empty string for a value it cannot convert, so a category
    // supplies its own description.
    if (auto* category = dynamic_cast<ZYMCategory*>(platform::toObject(m_value)))
        value = category->description();
    else
        value = m_value.toString();
    return platform::formatString(QStringLiteral("%@ keyString = %@, conditionType = %ld, value = \"%@\""),
                                  platform::Object::description(), m_keyString, qint64(m_conditionType), value);
}

QString ZYMRuleValue::corvaleKeyString() const
{
    return m_keyString == QLatin1String("category") ? QStringLiteral("label") : m_keyString;
}

int ZYMRuleValue::corvaleValueType() const
{
    // Testing the translated key lets a rule on "category" match "label" and give 4. The
    // comparison is case-sensitive, so "Rating" would fall through to 1.
    const QString key = corvaleKeyString();
    if (key == QLatin1String("itemType") || key == QLatin1String("label"))
        return 4;
    if (key == QLatin1String("dateCreated") || key == QLatin1String("dateModified"))
        return 2;
    if (key == QLatin1String("rating"))
        return 6;
    if (key == QLatin1String("comments"))
        return 7;
    if (key == QLatin1String("tagsString"))
        return 8;
    return 1;
}

// Codes 7 to 10 become 100 to 103, and 11 and 12 become 200 and 201, so 9 gives 102. Only five
// listed positive codes reach the cast to unsigned; a negative code ends in the default instead of
// wrapping round to a huge number.
unsigned ZYMRuleValue::corvaleConditionTypeForZYMConditionType(int condition)
{
    switch (condition) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
        return unsigned(condition);
    case 7:
        return 100;
    case 8:
        return 101;
    case 9:
        return 102;
    case 10:
        return 103;
    case 11:
        return 200;
    case 12:
        return 201;
    default:
        return 3;
    }
}

unsigned ZYMRuleValue::corvaleConditionType() const
{
    return corvaleConditionTypeForZYMConditionType(m_conditionType);
}

platform::ArchiveCoding ZYMRuleValue::archiveCoding()
{
    return platform::ArchiveCoding{
        ClassName,
        {},
        QMetaType(),
        [](const QVariant& value, platform::Coder& coder) {
            const auto* rule = static_cast<const ZYMRuleValue*>(platform::toObject(value));
            ZYMCoding::encodeString(coder, rule->keyString(), QStringLiteral("keyString"));
            coder.encodeInt32(rule->conditionType(), QStringLiteral("conditionType"));
            // A rule without a value leaves the key out of the archive altogether.
            if (rule->value().isValid() && !rule->value().isNull())
                coder.encodeObject(rule->value(), QStringLiteral("value"));
        },
        [](platform::Coder& coder) -> QVariant {
            const QString key = ZYMCoding::decodeString(coder, QStringLiteral("keyString"));
            const qint32 condition = coder.decodeInt32(QStringLiteral("conditionType"));
            const QVariant value = coder.decodeObject(QStringLiteral("value"));
            if (coder.hasFailed())
                return {};
            // The value compared with is a plain value, or the category of a rule on the category.
            if (platform::toObject(value) && !dynamic_cast<ZYMCategory*>(platform::toObject(value))) {
                ZYMCoding::fail(coder, QStringLiteral("The value of a rule is of a class rules do not hold."));
                return {};
            }
            auto* rule = ZYMArchiveReader::make<ZYMRuleValue>();
            rule->setKeyString(key);
            rule->setConditionType(condition);
            rule->setValue(value);
            return platform::fromObject(rule);
        }};
}
