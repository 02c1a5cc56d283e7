/*
 * Builds predicate trees, evaluates them in memory against an object, and renders them back to
 * text. The factories fill in a node and hand it out as a pointer to const, so a finished tree can
 * be shared. Evaluation recurses through AND, OR and NOT nodes down to comparisons, where both
 * expressions are resolved to values, a modifier may spread the test over the elements of the left
 * side, and one operator is applied. Equality, ordering and list membership all rest on one value
 * comparison whose result is -1, 0, 1 or -2 for "no order", so callers test for exact results
 * instead of signs.
 */
#include "platform/store/Predicate.h"

#include "platform/core/VariantValues.h"
#include "platform/core/KeyValueCoding.h"
#include "platform/core/Object.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/store/PredicateParser.h"
#include "platform/store/StringMatching.h"

#include <QDateTime>

namespace platform {

namespace {

// Tests the exact stored type, not convertibility: a number could be turned into text, but it must
// not count as a string, so 12 LIKE "12" is false.
bool isString(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString;
}

bool isId(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<ManagedObjectID>();
}

// Gives the element-wise operators one shape to loop over. Nil becomes an empty list, so it
// contributes no elements at all, and a single value becomes a list of one.
QVariantList asList(const QVariant& value)
{
    if (isNilValue(value))
        return {};
    if (value.metaType().id() == QMetaType::QVariantList)
        return value.toList();
    if (value.metaType().id() == QMetaType::QStringList) {
        QVariantList list;
        for (const QString& text : value.toStringList())
            list << text;
        return list;
    }
    return {value};
}

const char* operatorText(Predicate::Operator op)
{
    switch (op) {
    case Predicate::Operator::LessThan: return "<";
    case Predicate::Operator::LessThanOrEqualTo: return "<=";
    case Predicate::Operator::GreaterThan: return ">";
    case Predicate::Operator::GreaterThanOrEqualTo: return ">=";
    case Predicate::Operator::EqualTo: return "==";
    case Predicate::Operator::NotEqualTo: return "!=";
    case Predicate::Operator::Matches: return "MATCHES";
    case Predicate::Operator::Like: return "LIKE";
    case Predicate::Operator::BeginsWith: return "BEGINSWITH";
    case Predicate::Operator::EndsWith: return "ENDSWITH";
    case Predicate::Operator::In: return "IN";
    case Predicate::Operator::Contains: return "CONTAINS";
    case Predicate::Operator::Between: return "BETWEEN";
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return "==";
}

} // namespace

PredicatePtr Predicate::predicateWithFormat(const QString& format, const QVariantList& arguments, Error* error)
{
    return PredicateParser(format, arguments).parse(error);
}

// Neither expression may be null: evaluation and formatting both dereference them without a check.
PredicatePtr Predicate::comparison(ExpressionPtr left, ExpressionPtr right, Operator op, Modifier modifier, int options)
{
    // The constructor is private, so std::make_shared could not reach it; new works here because
    // this is a member.
    auto predicate = std::shared_ptr<Predicate>(new Predicate);
    predicate->m_kind = Kind::Comparison;
    predicate->m_left = std::move(left);
    predicate->m_right = std::move(right);
    predicate->m_operator = op;
    predicate->m_modifier = modifier;
    predicate->m_options = options;
    return predicate;
}

PredicatePtr Predicate::andPredicate(const QList<PredicatePtr>& subpredicates)
{
    auto predicate = std::shared_ptr<Predicate>(new Predicate);
    predicate->m_kind = Kind::And;
    predicate->m_subpredicates = subpredicates;
    return predicate;
}

PredicatePtr Predicate::orPredicate(const QList<PredicatePtr>& subpredicates)
{
    auto predicate = std::shared_ptr<Predicate>(new Predicate);
    predicate->m_kind = Kind::Or;
    predicate->m_subpredicates = subpredicates;
    return predicate;
}

// The subpredicate must not be null. Evaluation and formatting read the first entry of the list,
// which this factory always supplies.
PredicatePtr Predicate::notPredicate(PredicatePtr subpredicate)
{
    auto predicate = std::shared_ptr<Predicate>(new Predicate);
    predicate->m_kind = Kind::Not;
    predicate->m_subpredicates = {std::move(subpredicate)};
    return predicate;
}

PredicatePtr Predicate::truePredicate()
{
    // A function-local static is initialised once, even with concurrent callers, so they all share
    // one node.
    static const PredicatePtr predicate = [] {
        auto p = std::shared_ptr<Predicate>(new Predicate);
        p->m_kind = Kind::True;
        return p;
    }();
    return predicate;
}

PredicatePtr Predicate::falsePredicate()
{
    static const PredicatePtr predicate = [] {
        auto p = std::shared_ptr<Predicate>(new Predicate);
        p->m_kind = Kind::False;
        return p;
    }();
    return predicate;
}

// Tries type pairs in turn and returns at the first that fits; mixed pairs such as a number and a
// string fall through to -2. Byte arrays, objects, IDs and lists only ever yield 0 or -2, so < and
// > are false for them.
int Predicate::compareValues(const QVariant& a, const QVariant& b, int options)
{
    const bool nilA = isNilValue(a);
    const bool nilB = isNilValue(b);
    // Two nils are equal, but nil against a value has no order: nil < 3 and nil > 3 are both
    // false, while nil != 3 is true.
    if (nilA || nilB)
        return nilA && nilB ? 0 : -2;
    if (isNumberValue(a) && isNumberValue(b)) {
        const bool integral = a.metaType().id() != QMetaType::Double && a.metaType().id() != QMetaType::Float
                              && b.metaType().id() != QMetaType::Double && b.metaType().id() != QMetaType::Float;
        // Integers are compared as integers because a double holds them exactly only up to 2^53:
        // 9007199254740993 and 9007199254740992 would come out equal as doubles.
        if (integral) {
            const qint64 x = a.toLongLong();
            const qint64 y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble();
        const double y = b.toDouble();
        // NaN fails all three tests and gives -2, so it is not equal even to itself.
        return x < y ? -1 : (x > y ? 1 : (x == y ? 0 : -2));
    }
    if (isString(a) && isString(b)) {
        const int order = StringMatching::compare(a.toString(), b.toString(), options);
        // Reduced to -1, 0 or 1 because callers look for those exact values, and a raw -2 would be
        // read as "no order".
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    const int idA = a.metaType().id();
    const int idB = b.metaType().id();
    if (idA == QMetaType::QDateTime && idB == QMetaType::QDateTime) {
        // Milliseconds since the epoch make two dates equal when they are the same instant, even
        // if their time zones differ.
        const qint64 x = a.toDateTime().toMSecsSinceEpoch();
        const qint64 y = b.toDateTime().toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (idA == QMetaType::QByteArray && idB == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray() ? 0 : -2;
    // Objects and object IDs: identity only.
    Object* objectA = toObject(a);
    Object* objectB = toObject(b);
    if (objectA && objectB) {
        if (objectA == objectB)
            return 0;
        // The same stored object seen through two contexts is one object, as it is to the SQL side.
        auto* managedA = dynamic_cast<ManagedObject*>(objectA);
        auto* managedB = dynamic_cast<ManagedObject*>(objectB);
        // A temporary ID never makes two distinct instances equal here; only a matching permanent
        // ID does.
        return managedA && managedB && !managedA->objectID().isTemporaryID() && managedA->objectID() == managedB->objectID() ? 0 : -2;
    }
    // Gets an ID from either a managed object or a bare ID, so an object can be compared with an
    // ID. It fails for an object that is not managed, and for other values. Two objects have
    // already been settled above.
    auto idOf = [](Object* object, const QVariant& value, ManagedObjectID* out) {
        if (object) {
            auto* managed = dynamic_cast<ManagedObject*>(object);
            if (!managed)
                return false;
            *out = managed->objectID();
            return true;
        }
        if (isId(value)) {
            *out = value.value<ManagedObjectID>();
            return true;
        }
        return false;
    };
    ManagedObjectID x;
    ManagedObjectID y;
    if (idOf(objectA, a, &x) && idOf(objectB, b, &y))
        return x == y ? 0 : -2;
    if (idA == QMetaType::QVariantList && idB == QMetaType::QVariantList) {
        const QVariantList left = a.toList();
        const QVariantList right = b.toList();
        if (left.size() != right.size())
            return -2;
        for (qsizetype i = 0; i < left.size(); ++i) {
            // Recurses, so nested lists work and the string options reach the innermost strings.
            // Position matters: {1, 2} does not equal {2, 1}.
            if (!valuesEqual(left[i], right[i], options))
                return -2;
        }
        return 0;
    }
    return -2;
}

bool Predicate::valuesEqual(const QVariant& a, const QVariant& b, int options)
{
    return compareValues(a, b, options) == 0;
}

// AND and OR stop at the first subpredicate that decides the result. With no subpredicates, AND is
// true and OR is false.
bool Predicate::evaluateWithObject(const QVariant& object, const QVariantMap* bindings) const
{
    switch (m_kind) {
    case Kind::True:
        return true;
    case Kind::False:
        return false;
    case Kind::And:
        for (const PredicatePtr& sub : m_subpredicates) {
            if (!sub->evaluateWithObject(object, bindings))
                return false;
        }
        return true;
    case Kind::Or:
        for (const PredicatePtr& sub : m_subpredicates) {
            if (sub->evaluateWithObject(object, bindings))
                return true;
        }
        return false;
    case Kind::Not:
        // Plain two-valued negation: for a nil rating, NOT (rating < 3) is true although rating >=
        // 3 is false.
        return !m_subpredicates.first()->evaluateWithObject(object, bindings);
    case Kind::Comparison:
        return evaluateComparison(object, bindings);
    }
    return false;
}

bool Predicate::evaluateComparison(const QVariant& object, const QVariantMap* bindings) const
{
    const QVariant left = m_left->expressionValueWithObject(object, bindings);
    const QVariant right = m_right->expressionValueWithObject(object, bindings);
    Modifier modifier = m_modifier;
    // A to-many key path on the left compares element by element, as the store's SQL does.
    if (modifier == Modifier::Direct && isCollection(left) && m_operator != Operator::Contains
        && m_operator != Operator::In && m_left->expressionType() == Expression::Type::KeyPath)
        modifier = Modifier::Any;
    if (modifier == Modifier::Direct)
        return compareDirect(left, right);
    const QVariantList elements = asList(left);
    if (modifier == Modifier::Any) {
        for (const QVariant& element : elements) {
            if (compareDirect(element, right))
                return true;
        }
        return false;
    }
    // ALL holds when there is nothing to test, so an empty or nil left side gives true here but
    // false under ANY.
    for (const QVariant& element : elements) {
        if (!compareDirect(element, right))
            return false;
    }
    return true;
}

// Applies the operator to one pair of values. The pattern and prefix/suffix operators are false
// unless both sides are strings.
bool Predicate::compareDirect(const QVariant& left, const QVariant& right) const
{
    switch (m_operator) {
    case Operator::EqualTo:
        return valuesEqual(left, right, m_options);
    case Operator::NotEqualTo:
        // True also for values that cannot be ordered, such as a number against a string.
        return !valuesEqual(left, right, m_options);
    case Operator::LessThan: {
        const int order = compareValues(left, right, m_options);
        // Must be -1 exactly; a test for less than zero would also accept -2.
        return order == -1;
    }
    case Operator::LessThanOrEqualTo: {
        const int order = compareValues(left, right, m_options);
        // Two nils compare as 0, so the nil check is what keeps nil <= nil false while nil == nil
        // stays true.
        return order == -1 || (order == 0 && !isNilValue(left));
    }
    case Operator::GreaterThan:
        return compareValues(left, right, m_options) == 1;
    case Operator::GreaterThanOrEqualTo: {
        const int order = compareValues(left, right, m_options);
        return order == 1 || (order == 0 && !isNilValue(left));
    }
    case Operator::Matches:
        return isString(left) && isString(right) && StringMatching::matches(left.toString(), right.toString(), m_options);
    case Operator::Like:
        return isString(left) && isString(right) && StringMatching::like(left.toString(), right.toString(), m_options);
    case Operator::BeginsWith:
        return isString(left) && isString(right) && StringMatching::beginsWith(left.toString(), right.toString(), m_options);
    case Operator::EndsWith:
        return isString(left) && isString(right) && StringMatching::endsWith(left.toString(), right.toString(), m_options);
    case Operator::In:
        // With text on the right this is a substring test, with the arguments swapped: "ell" IN
        // "hello" looks for "ell" inside "hello". Otherwise the right side is searched for an
        // equal element, and a nil right side matches nothing.
        if (isString(right))
            return isString(left) && StringMatching::contains(right.toString(), left.toString(), m_options);
        for (const QVariant& element : asList(right)) {
            if (valuesEqual(left, element, m_options))
                return true;
        }
        return false;
    case Operator::Contains:
        if (isString(left))
            return isString(right) && StringMatching::contains(left.toString(), right.toString(), m_options);
        for (const QVariant& element : asList(left)) {
            if (valuesEqual(element, right, m_options))
                return true;
        }
        return false;
    case Operator::Between: {
        const QVariantList bounds = asList(right);
        if (bounds.size() != 2)
            return false;
        const int low = compareValues(left, bounds[0], m_options);
        const int high = compareValues(left, bounds[1], m_options);
        // Both ends are included: 5 BETWEEN {5, 10} gives low 0 and high -1, so true. Bounds are
        // not reordered: 7 BETWEEN {10, 5} gives low -1, so false. The nil check rejects nil
        // against two nil bounds.
        return (low == 1 || low == 0) && (high == -1 || high == 0) && !isNilValue(left);
    }
    }
    return false;
}

QString Predicate::predicateFormat() const
{
    switch (m_kind) {
    case Kind::True:
        return QStringLiteral("TRUEPREDICATE");
    case Kind::False:
        return QStringLiteral("FALSEPREDICATE");
    case Kind::Not:
        // Anything but a comparison is bracketed, so that NOT visibly covers the whole of an AND
        // or OR.
        return QStringLiteral("NOT ") + (m_subpredicates.first()->kind() == Kind::Comparison
                                             ? m_subpredicates.first()->predicateFormat()
                                             : QLatin1Char('(') + m_subpredicates.first()->predicateFormat() + QLatin1Char(')'));
    case Kind::And:
    case Kind::Or: {
        QStringList parts;
        for (const PredicatePtr& sub : m_subpredicates) {
            // Nested AND and OR are bracketed even inside their own kind, which keeps the grouping
            // of the tree visible: a AND (b AND c).
            const bool wrap = sub->kind() == Kind::And || sub->kind() == Kind::Or;
            parts << (wrap ? QLatin1Char('(') + sub->predicateFormat() + QLatin1Char(')') : sub->predicateFormat());
        }
        return parts.join(m_kind == Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    }
    case Kind::Comparison: {
        QString text;
        if (m_modifier == Modifier::Any)
            text += QStringLiteral("ANY ");
        else if (m_modifier == Modifier::All)
            text += QStringLiteral("ALL ");
        text += m_left->predicateFormat() + QLatin1Char(' ') + QLatin1String(operatorText(m_operator));
        // Options follow the operator directly: both flags (0x1 | 0x2 = 3) give BEGINSWITH[cd],
        // and 0 leaves the brackets out.
        if (m_options) {
            text += QLatin1Char('[');
            if (m_options & CaseInsensitive)
                text += QLatin1Char('c');
            if (m_options & DiacriticInsensitive)
                text += QLatin1Char('d');
            text += QLatin1Char(']');
        }
        return text + QLatin1Char(' ') + m_right->predicateFormat();
    }
    }
    return {};
}

} // namespace platform
