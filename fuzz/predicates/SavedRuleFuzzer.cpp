// Arbitrary saved smart-group rules over the predicate harness's store: each rule's comparison, as the
// rule set joins them (all, or any), must pick the same items judged in memory as fetched and counted
// through SQL; a rule set the SQL path cannot take must fail as an error, never a wrong answer. The
// values go through the keyed archive a stored rule keeps them in.
// The first byte is the join (its low bit: all) and the number of rules (1 to 4); each rule is a field
// byte (its top bit: a to-many key), a value-type byte, a condition byte and a value-kind byte, then its
// value's text up to a zero byte.
//   build-fuzz/fuzz/predicates/fuzz_saved_rules -max_len=256 CORPUS
#include "fuzz/predicates/PredicateStore.h"

#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "search/CVRuleCondition.h"
#include "search/CVSavedRuleValue.h"

using namespace fuzzstore;

namespace {

QVariant archivedAndBack(const QVariant& value)
{
    if (value.isNull())
        return value;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(value);
    return KeyedUnarchiver::unarchiveObjectWithData(data, KeyedUnarchiver::valueClasses());
}

QString describe(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODateWithMs);
    if (value.typeId() == QMetaType::QStringList)
        return QLatin1Char('[') + value.toStringList().join(u',') + QLatin1Char(']');
    return QString::fromLatin1(value.typeName()) + QLatin1Char(':') + value.toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Store* store = makeStore();
    static ManagedObject* label = [] {
        const QList<ManagedObject*> labels = store->memory->executeFetchRequest(FetchRequest(QStringLiteral("Label")));
        return labels.isEmpty() ? nullptr : labels.first();
    }();
    if (size < 1)
        return 0;
    static const char* const keys[] = {"name", "filename", "comments", "itemType", "rating", "dateAdded", "isEncrypted",
                                       "label", "tags.name", "groups.name", "folder.name", "identifier", "", "content",
                                       "tagsString", "nothing"};
    static const int valueTypes[] = {CVRuleStringValueType, CVRuleDateValueType, CVRuleListValueType,
                                     CVRuleRatingValueType, CVRuleTextValueType, CVRuleTokenValueType,
                                     CVRuleTextContentValueType, 0};
    static const unsigned conditions[] = {
        CVRuleLessThanCondition, CVRuleAtMostCondition, CVRuleIsCondition, CVRuleIsNotCondition,
        CVRuleAtLeastCondition, CVRuleGreaterThanCondition, CVRuleStartsWithCondition, CVRuleContainsCondition,
        CVRuleDoesNotContainCondition, CVRuleEndsWithCondition, CVRuleIsEmptyCondition, CVRuleIsNotEmptyCondition,
        CVRuleInTheLastCondition, CVRuleIsYesterdayCondition, CVRuleIsTodayCondition, 301, 0, 999};
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1600000000000);
    const QDateTime now = base.addDays(3).addSecs(5 * 3600);
    const bool matchAll = data[0] & 1;
    const int count = 1 + (data[0] >> 1) % 4;
    size_t at = 1;
    QList<PredicatePtr> parts;
    QStringList described;
    for (int rule = 0; rule < count && at + 4 <= size; ++rule) {
        const uint8_t keyByte = data[at++];
        const QString key = QString::fromLatin1(keys[(keyByte & 0x7f) % std::size(keys)]);
        const bool toMany = keyByte & 0x80;
        const int valueType = valueTypes[data[at++] % std::size(valueTypes)];
        const unsigned condition = conditions[data[at++] % std::size(conditions)];
        const uint8_t kind = data[at++];
        size_t end = at;
        while (end < size && data[end] != 0)
            ++end;
        const QByteArray bytes(reinterpret_cast<const char*>(data) + at, qsizetype(end - at));
        at = end < size ? end + 1 : end;
        const QString text = QString::fromUtf8(bytes);
        QVariant value;
        switch (kind % 8) {
        case 0:
            break;
        case 1:
            value = text;
            break;
        case 2:
            value = text.toLongLong();
            break;
        case 3:
            value = text.toDouble();
            break;
        case 4:
            // Within a few days of the items' dates, to the second.
            value = base.addSecs(qint64(text.toInt()) % (10 * 86400));
            break;
        case 5:
            value = text.split(u',');
            break;
        case 6:
            value = QString(QLatin1String(""));
            break;
        case 7:
            value = fromObject(label);
            break;
        }
        if (kind % 8 != 7)
            value = archivedAndBack(value);
        const PredicatePtr predicate = CVSavedRuleValue::predicateForRule(key, condition, valueType, value, toMany, now);
        described << QStringLiteral("%1%2 %3/%4 %5").arg(key, toMany ? QStringLiteral("[many]") : QString()).arg(valueType).arg(condition).arg(describe(value));
        if (predicate)
            parts << predicate;
    }
    if (parts.isEmpty())
        return 0;
    const PredicatePtr joined = parts.size() == 1 ? parts.first()
                                : matchAll        ? Predicate::andPredicate(parts)
                                                  : Predicate::orPredicate(parts);
    checkAgreement(*store, joined, (matchAll ? QStringLiteral("all of: ") : QStringLiteral("any of: ")) + described.join(QStringLiteral("; ")) +
                                       QStringLiteral("\n  predicate: ") + joined->predicateFormat());
    return 0;
}
