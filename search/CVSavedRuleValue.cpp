/*
 * Turns stored search rules into predicates on library items, and converts rules between their
 * stored form and CVRuleValue. predicate() reads key, condition, type and value from the managed
 * object, sifts out content rules and rules whose label is gone, and hands the rest to
 * predicateForRule(), which picks a tag, text, date or plain value comparison by value type.
 * Values are stored as keyed archives, and what goes into the archive depends on the saved value
 * key, so that key has to be set before the value. Content rules yield no predicate here; they are
 * turned into query text instead.
 */
#include "search/CVSavedRuleValue.h"

#include "model/CVLabel.h"
#include "model/CVLibraryObject.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"
#include "platform/store/Expression.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVRuleCondition.h"
#include "search/CVRuleValue.h"

#include <QStringList>

using platform::Expression;
using platform::Predicate;
using platform::PredicatePtr;

namespace {

const QString KeyStringKey = QStringLiteral("keyString");
const QString ConditionTypeKey = QStringLiteral("conditionType");
const QString ValueTypeKey = QStringLiteral("valueType");
const QString ValueKey = QStringLiteral("value");
const QString SavedValueKeyKey = QStringLiteral("savedValueKey");
const QString RuleOrderKey = QStringLiteral("ruleOrder");
const QString RuleSetKey = QStringLiteral("ruleSet");
const QString LabelEntityName = QStringLiteral("Label");

// An absent or empty archive gives a null QVariant, which is also how setValueObject() stores a
// null value.
QVariant unarchivedValue(platform::ManagedObject* rule)
{
    const QByteArray data = rule->valueForKey(ValueKey).toByteArray();
    if (data.isEmpty())
        return QVariant();
    return platform::KeyedUnarchiver::unarchiveObjectWithData(data, platform::KeyedUnarchiver::valueClasses());
}

// Lists are joined with a bare comma: "red" and "blue" become "red,blue". The token branch of
// predicateForRule() splits on the same character, so the separator has to stay the same in both
// places.
QString textOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& part : value.toList())
            parts << part.toString();
        return parts.join(u',');
    }
    return value.toString();
}

PredicatePtr compare(const QString& key, Predicate::Operator op, const QVariant& value, Predicate::Modifier modifier, int options)
{
    return Predicate::comparison(Expression::keyPath(key), Expression::constant(value), op, modifier, options);
}

// The two bounds travel as one constant, a list with the lower bound first.
PredicatePtr between(const QString& key, const QDateTime& lower, const QDateTime& upper, Predicate::Modifier modifier)
{
    return Predicate::comparison(Expression::keyPath(key),
                                 Expression::constant(QVariantList{lower, upper}),
                                 Predicate::Operator::Between, modifier);
}

// The first and the last moment of the local day of date.
QDateTime startOfDay(const QDateTime& date)
{
    // The conversion to local time comes first, so that a UTC time falls on the local calendar
    // day: 23:30 UTC already belongs to the next day at UTC+2.
    return date.toLocalTime().date().startOfDay();
}

QDateTime endOfDay(const QDateTime& date)
{
    // Takes the start of the next day and steps back one millisecond instead of adding 24 hours,
    // so a day of 23 or 25 hours at a clock change still ends at its own last millisecond,
    // normally 23:59:59.999.
    return date.toLocalTime().date().addDays(1).startOfDay().addMSecs(-1);
}

// Whether the text at key is missing or empty: one meaning in memory and in the store's SQL, where a
// missing value is NULL.
PredicatePtr emptyTextPredicate(const QString& key, Predicate::Modifier modifier)
{
    using Op = Predicate::Operator;
    return Predicate::orPredicate({compare(key, Op::EqualTo, QVariant(), modifier, 0),
                                   compare(key, Op::EqualTo, QString(QLatin1String("")), modifier, 0)});
}

// An empty value is settled first for the six conditions that compare text. The emptiness
// conditions don't look at the value and go on to the second switch either way. Comparisons there
// ignore case and accents, so "cafe" finds "Café".
PredicatePtr textPredicate(const QString& key, unsigned condition, const QString& value, Predicate::Modifier modifier)
{
    const int options = Predicate::CaseInsensitive | Predicate::DiacriticInsensitive;
    using Op = Predicate::Operator;
    if (value.isEmpty()) {
        // An empty value asks of the text as empty text, and a missing text is empty too: it is the empty
        // text, and like every text it starts with, holds and ends with it.
        switch (condition) {
        case CVRuleIsCondition:
            return emptyTextPredicate(key, modifier);
        case CVRuleIsNotCondition:
            return Predicate::notPredicate(emptyTextPredicate(key, modifier));
        case CVRuleStartsWithCondition:
        case CVRuleContainsCondition:
        case CVRuleEndsWithCondition:
            return Predicate::truePredicate();
        case CVRuleDoesNotContainCondition:
            return Predicate::falsePredicate();
        default:
            break;
        }
    }
    switch (condition) {
    case CVRuleIsCondition:
        return compare(key, Op::Like, value, modifier, options);
    case CVRuleIsNotCondition:
        // Negating the whole comparison matters when the modifier is Any: it asks that no related
        // object matches, while a not-equal test under Any would be met by a single object that
        // differs.
        return Predicate::notPredicate(compare(key, Op::Like, value, modifier, options));
    case CVRuleStartsWithCondition:
        return compare(key, Op::BeginsWith, value, modifier, options);
    case CVRuleContainsCondition:
        return compare(key, Op::Contains, value, modifier, options);
    case CVRuleDoesNotContainCondition:
        return Predicate::notPredicate(compare(key, Op::Contains, value, modifier, options));
    case CVRuleEndsWithCondition:
        return compare(key, Op::EndsWith, value, modifier, options);
    case CVRuleIsEmptyCondition:
    case CVRuleIsNotEmptyCondition: {
        // An empty text counts as no text: a comment cleared by the user is empty too.
        PredicatePtr empty = emptyTextPredicate(key, modifier);
        return condition == CVRuleIsEmptyCondition ? empty : Predicate::notPredicate(empty);
    }
    default:
        return compare(key, Op::EqualTo, value, modifier, options);
    }
}

// The relative conditions are handled first because they don't need value to be a date: "in the
// last" reads a quantity and a unit from it, and today and yesterday ignore it. The other
// conditions work on whole local days, so the time of day in value has no effect.
PredicatePtr datePredicate(const QString& key, unsigned condition, const QVariant& value, Predicate::Modifier modifier,
                           const QDateTime& now)
{
    using Op = Predicate::Operator;
    const QDateTime today = startOfDay(now);
    switch (condition) {
    case CVRuleInTheLastCondition: {
        const int quantity = CVRuleValue::relativeDateQuantityOfValue(value);
        const QString unit = CVRuleValue::relativeDateUnitOfValue(value);
        const QDate day = today.date();
        // Days are the fallback for a unit that is none of the three below. With today at 15 March
        // and a quantity of 2, days give 13 March, weeks 1 March and months 15 January. Qt clamps
        // to the end of a shorter month, so one month before 31 March is the last day of February.
        QDate bound = day.addDays(-quantity);
        // The quantity is widened before it is multiplied, so a large number of weeks can't
        // overflow an int.
        if (unit == CVRuleValue::CVRuleRelativeDateWeekUnit)
            bound = day.addDays(-7 * qint64(quantity));
        else if (unit == CVRuleValue::CVRuleRelativeDateMonthUnit)
            bound = day.addMonths(-quantity);
        else if (unit == CVRuleValue::CVRuleRelativeDateYearUnit)
            bound = day.addYears(-quantity);
        // Only a lower bound is set, so a date later than now matches as well.
        return compare(key, Op::GreaterThanOrEqualTo, bound.startOfDay(), modifier, 0);
    }
    case CVRuleIsTodayCondition:
        return between(key, today, endOfDay(today), modifier);
    case CVRuleIsYesterdayCondition: {
        // Goes back by calendar date rather than by 24 hours, so the result is the start of the
        // day even across a clock change.
        const QDateTime yesterday = today.date().addDays(-1).startOfDay();
        return between(key, yesterday, endOfDay(yesterday), modifier);
    }
    default:
        break;
    }
    // Without a valid date the rule selects nothing, and that holds for the negative conditions
    // below too.
    const QDateTime date = value.toDateTime();
    if (!date.isValid())
        return Predicate::falsePredicate();
    switch (condition) {
    case CVRuleIsCondition:
        return between(key, startOfDay(date), endOfDay(date), modifier);
    case CVRuleIsNotCondition:
        return Predicate::notPredicate(between(key, startOfDay(date), endOfDay(date), modifier));
    // The end of the day that is used decides whether the named day itself counts. For 5 May,
    // "less than" stops before 00:00 of that day and "at most" runs to 23:59:59.999, while "at
    // least" begins at 00:00 and "greater than" begins after 23:59:59.999.
    case CVRuleLessThanCondition:
        return compare(key, Op::LessThan, startOfDay(date), modifier, 0);
    case CVRuleAtMostCondition:
        return compare(key, Op::LessThanOrEqualTo, endOfDay(date), modifier, 0);
    case CVRuleAtLeastCondition:
        return compare(key, Op::GreaterThanOrEqualTo, startOfDay(date), modifier, 0);
    case CVRuleGreaterThanCondition:
        return compare(key, Op::GreaterThan, endOfDay(date), modifier, 0);
    case CVRuleIsNotEmptyCondition:
        return compare(key, Op::NotEqualTo, startOfDay(date), modifier, 0);
    default:
        return compare(key, Op::EqualTo, startOfDay(date), modifier, 0);
    }
}

// Compares the value as it is, with one operator. The condition numbers are shared by all value
// types, so some are folded into a neighbour here: "is not empty" acts as "not equal", "in the
// last" as "at least", and whatever isn't listed, "is empty" included, as "equal". With a null
// value, equality asks for a missing value, as it does in emptyTextPredicate().
PredicatePtr valuePredicate(const QString& key, unsigned condition, const QVariant& value, Predicate::Modifier modifier)
{
    using Op = Predicate::Operator;
    switch (condition) {
    case CVRuleLessThanCondition:
        return compare(key, Op::LessThan, value, modifier, 0);
    case CVRuleAtMostCondition:
        return compare(key, Op::LessThanOrEqualTo, value, modifier, 0);
    case CVRuleIsNotCondition:
    case CVRuleIsNotEmptyCondition:
        return compare(key, Op::NotEqualTo, value, modifier, 0);
    case CVRuleAtLeastCondition:
    case CVRuleInTheLastCondition:
        return compare(key, Op::GreaterThanOrEqualTo, value, modifier, 0);
    case CVRuleGreaterThanCondition:
        return compare(key, Op::GreaterThan, value, modifier, 0);
    default:
        return compare(key, Op::EqualTo, value, modifier, 0);
    }
}

} // namespace

// A null result and a false predicate mean different things: null says that a content rule isn't
// answered by a comparison on items, while false is an answer that selects nothing. Callers have
// to check for null before they combine the result. The token branch asks fixed tag keys and
// ignores keyString; the other value types compare on keyString itself.
PredicatePtr CVSavedRuleValue::predicateForRule(const QString& keyString, unsigned conditionType, int valueType,
                                                const QVariant& value, bool keyIsToManyRelationship, const QDateTime& now)
{
    if (keyString == ContentKey)
        return nullptr;
    // A rule that names no field (a damaged or hand-made record) asks of nothing and selects nothing.
    if (keyString.isEmpty())
        return Predicate::falsePredicate();
    const Predicate::Modifier modifier = keyIsToManyRelationship ? Predicate::Modifier::Any : Predicate::Modifier::Direct;
    if (valueType == CVRuleTokenValueType) {
        if (conditionType == CVRuleContainsCondition || conditionType == CVRuleDoesNotContainCondition) {
            // Each token names a tag: "contains" wants all of them, "does not contain" none of them.
            const int options = Predicate::CaseInsensitive | Predicate::DiacriticInsensitive;
            // Empty parts are dropped, so "red,,blue" gives two tokens. When nothing is left one
            // token is added, which keeps parts from being empty when its first element is taken
            // below.
            QStringList tokens = textOf(value).split(u',', Qt::SkipEmptyParts);
            if (tokens.isEmpty())
                tokens << QString(QLatin1String(""));
            QList<PredicatePtr> parts;
            for (const QString& token : std::as_const(tokens)) {
                // The modifier is Any for each token separately, so different tags may satisfy
                // different tokens. "red,blue" under "contains" asks for a tag "red" and for a tag
                // "blue"; under "does not contain" each of the two tests is negated before they
                // are joined with "and".
                PredicatePtr has = compare(QStringLiteral("tags.name"), Predicate::Operator::Like, token, Predicate::Modifier::Any, options);
                parts << (conditionType == CVRuleContainsCondition ? has : Predicate::notPredicate(has));
            }
            return parts.size() == 1 ? parts.first() : Predicate::andPredicate(parts);
        }
        // Whether the item has any tag, asked of its tags themselves (the joined names are derived).
        if (conditionType == CVRuleIsEmptyCondition)
            return Predicate::predicateWithFormat(QStringLiteral("tags.@count == 0"));
        if (conditionType == CVRuleIsNotEmptyCondition)
            return Predicate::predicateWithFormat(QStringLiteral("tags.@count > 0"));
        // The remaining conditions, such as "is" or "starts with", look at the joined tag names as
        // one text and not at each tag.
        return textPredicate(QStringLiteral("tagsString"), conditionType, textOf(value), modifier);
    }
    if (valueType == CVRuleStringValueType || valueType == CVRuleTextValueType)
        return textPredicate(keyString, conditionType, textOf(value), modifier);
    if (valueType == CVRuleDateValueType)
        return datePredicate(keyString, conditionType, value, modifier, now);
    return valuePredicate(keyString, conditionType, value, modifier);
}

// The new object belongs to the context, and without a context nothing is created. Its rule order
// is not set here, nor is the context saved; both are left to the caller.
platform::ManagedObject* CVSavedRuleValue::savedRuleValueFromRuleValue(const CVRuleValue& rule, platform::ManagedObjectContext* context)
{
    if (!context)
        return nullptr;
    platform::ManagedObject* saved = context->insertNewObjectForEntityForName(EntityName);
    saved->setValueForKey(rule.keyString(), KeyStringKey);
    saved->setValueForKey(int(rule.conditionType()), ConditionTypeKey);
    saved->setValueForKey(rule.valueType(), ValueTypeKey);
    // Has to be set before setValueObject(), which reads it back to choose between archiving the
    // value and archiving only the label's identifier. In the other order a label rule would be
    // treated as a plain value.
    saved->setValueForKey(rule.savedValueKey(), SavedValueKeyKey);
    setValueObject(saved, rule.value());
    return saved;
}

// Reads through the accessors, so the transient rule gets the current tag key and, for a label
// rule, the label object in place of its identifier. A deleted label and "None" both arrive as a
// null value; ask hasMissingLabel() on the stored object to tell them apart.
CVRuleValue CVSavedRuleValue::ruleValueFromSavedRuleValue(platform::ManagedObject* rule)
{
    CVRuleValue value;
    value.setKeyString(keyString(rule));
    value.setConditionType(conditionType(rule));
    value.setValueType(valueType(rule));
    value.setValue(valueObject(rule));
    value.setSavedValueKey(rule->valueForKey(SavedValueKeyKey).toString());
    return value;
}

// The old key is translated on reading and the record itself is left unchanged, so code that
// compares keys has to come through here and not read the field directly.
QString CVSavedRuleValue::keyString(platform::ManagedObject* rule)
{
    const QString key = rule->valueForKey(KeyStringKey).toString();
    return key == QLatin1String("tagsString") ? QStringLiteral("tags.name") : key;
}

unsigned CVSavedRuleValue::conditionType(platform::ManagedObject* rule)
{
    return rule->valueForKey(ConditionTypeKey).toUInt();
}

int CVSavedRuleValue::valueType(platform::ManagedObject* rule)
{
    return rule->valueForKey(ValueTypeKey).toInt();
}

int CVSavedRuleValue::ruleOrder(platform::ManagedObject* rule)
{
    return rule->valueForKey(RuleOrderKey).toInt();
}

// Reads the identifier from the archive without looking up the label, so it is still there after
// the label has gone. hasMissingLabel() depends on this.
QString CVSavedRuleValue::labelIdentifier(platform::ManagedObject* rule)
{
    if (rule->valueForKey(SavedValueKeyKey).toString() != LabelValueKey)
        return QString();
    return unarchivedValue(rule).toString();
}

QVariant CVSavedRuleValue::valueObject(platform::ManagedObject* rule)
{
    if (rule->valueForKey(SavedValueKeyKey).toString() == LabelValueKey) {
        const QString identifier = labelIdentifier(rule);
        if (identifier.isEmpty())
            return QVariant();
        CVLibraryObject* label = CVLibraryObject::libraryObjectForEntityName(LabelEntityName, rule->managedObjectContext(), identifier);
        // The lookup runs anew on each call, in the rule's own context. A label that is still
        // found but already marked as deleted counts as gone.
        return label && !label->isDeleted() ? platform::fromObject(label) : QVariant();
    }
    return unarchivedValue(rule);
}

// An identifier that leads to no label gives true. A rule on "None" has a null value too, but no
// identifier, so it gives false, as does a rule that isn't a label rule.
bool CVSavedRuleValue::hasMissingLabel(platform::ManagedObject* rule)
{
    return !labelIdentifier(rule).isEmpty() && valueObject(rule).isNull();
}

// The reverse of valueObject(). For a label rule, a value that isn't a library object is stored as
// null and so reads back as "None". Null clears the field instead of being archived.
void CVSavedRuleValue::setValueObject(platform::ManagedObject* rule, const QVariant& value)
{
    QVariant stored = value;
    if (rule->valueForKey(SavedValueKeyKey).toString() == LabelValueKey) {
        auto* label = dynamic_cast<CVLibraryObject*>(platform::toObject(value));
        stored = label ? QVariant(label->identifier()) : QVariant();
    }
    rule->setValueForKey(stored.isNull() ? QVariant() : QVariant(platform::KeyedArchiver::archivedDataWithRootObject(stored)), ValueKey);
}

int CVSavedRuleValue::predicateType(platform::ManagedObject* rule)
{
    return keyString(rule) == ContentKey ? 1 : 0;
}

PredicatePtr CVSavedRuleValue::predicate(platform::ManagedObject* rule, const QDateTime& now)
{
    if (predicateType(rule) != 0)
        return nullptr;
    // This check has to come before the value is used: a lost label reads as null, and the
    // comparison would then be the one for "None" instead of matching nothing.
    if (hasMissingLabel(rule))
        return Predicate::falsePredicate();
    // The moment comes from the caller, so rules evaluated together can share it and agree on
    // which day is today.
    return predicateForRule(keyString(rule), conditionType(rule), valueType(rule), valueObject(rule), false, now);
}

// The place of the asterisks expresses the condition: "tax" becomes *tax* for "contains", tax* for
// "starts with", *tax for "ends with", and stays as it is otherwise. "Does not contain" uses the
// same pattern as "contains" and turns == into !=. The trailing cd makes the match ignore case and
// accents.
QString CVSavedRuleValue::metadataQueryStringForValue(const QString& value, unsigned conditionType)
{
    QString pattern = value;
    switch (conditionType) {
    case CVRuleContainsCondition:
    case CVRuleDoesNotContainCondition:
        pattern = u'*' + value + u'*';
        break;
    case CVRuleStartsWithCondition:
        pattern = value + u'*';
        break;
    case CVRuleEndsWithCondition:
        pattern = u'*' + value;
        break;
    default:
        break;
    }
    pattern.replace(u'"', QStringLiteral("\\\""));
    pattern.replace(u'\'', QStringLiteral("\\'"));
    return platform::formatString(QStringLiteral("kMDItemTextContent %@ \"%@\"cd"),
                                  conditionType == CVRuleDoesNotContainCondition ? QStringLiteral("!=") : QStringLiteral("=="), pattern);
}

QString CVSavedRuleValue::metadataQueryString(platform::ManagedObject* rule)
{
    return metadataQueryStringForValue(textOf(valueObject(rule)), conditionType(rule));
}

// One of the listed characters anywhere, a space included, leaves the value unchanged: "tax"
// becomes "*tax*", while "tax 2" stays "tax 2".
QString CVSavedRuleValue::searchTermForValue(const QString& value)
{
    for (QChar c : value)
        if (c == u'"' || c == u'|' || c == u'&' || c == u'!' || c == u'*' || c == u' ')
            return value;
    return u'*' + value + u'*';
}

// Goes from the rule to its set and on to the smart group. A missing link on the way, or a group
// without a name, leads to the "Deleted Smart Group" text. The order is raised by one for display,
// so order 0 in a group "Bills" reads "Bills smart group rule 1" in English.
QString CVSavedRuleValue::name(platform::ManagedObject* rule)
{
    QString groupName;
    if (platform::ManagedObject* set = rule->objectForKey(RuleSetKey))
        if (platform::ManagedObject* group = set->objectForKey(QStringLiteral("smartGroup")))
            groupName = group->valueForKey(QStringLiteral("name")).toString();
    if (groupName.isEmpty())
        groupName = platform::localizedString(QStringLiteral("Deleted Smart Group"));
    return platform::formatString(platform::localizedString(QStringLiteral("%@ smart group rule %ld")), groupName, qint64(ruleOrder(rule) + 1));
}
