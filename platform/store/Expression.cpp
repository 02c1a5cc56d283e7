/*
 * Builds, evaluates and prints expression trees. The static factories fill in a node's type, text
 * and arguments; expressionValueWithObject then walks the tree recursively, handing the object and
 * the variable bindings down to the operands, and predicateFormat walks it to write it as text.
 * Arithmetic has no node type of its own: it is a function node whose name arithmeticForms
 * translates to and from the written symbol. A missing binding or an unknown function evaluates to
 * an invalid QVariant, not to an error.
 */
#include "platform/store/Expression.h"

#include "platform/core/KeyValueCoding.h"
#include "platform/core/Object.h"
#include "platform/core/VariantValues.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/store/Predicate.h"
#include "platform/store/PredicateParser.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace platform {

namespace {
// Gives set operations, subqueries and collection functions one shape to loop over: nil becomes an
// empty list and a lone value a list of one, so 5 is treated like {5}.
QVariantList asList(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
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

// Pairs a written operator with the function name kept in the node. A new row also needs a branch
// in arithmeticValue, or the operator will parse and print but evaluate to nil.
struct ArithmeticForm {
    const char* symbol;
    const char* function;
};
constexpr ArithmeticForm arithmeticForms[] = {
    {"+", "add:to:"},       {"-", "from:subtract:"}, {"*", "multiply:by:"},
    {"/", "divide:by:"},    {"%", "modulus:by:"},    {"**", "raise:toPower:"},
};

bool isWholeNumber(const QVariant& value)
{
    // Unsigned 64-bit values are left out because those above the qint64 maximum would not survive
    // toLongLong; they are calculated as doubles.
    return isIntegralValue(value) && value.metaType().id() != QMetaType::ULongLong;
}

// Numbers stay whole while both sides are (and the result fits); division, powers and anything with a
// fraction are real. Dates take seconds added or taken away, and two dates give the seconds between them.
// Anything else, a nil side or a division by zero gives nil, as the store's SQL does.
QVariant arithmeticValue(const QString& function, const QVariant& left, const QVariant& right)
{
    if (isNilValue(left) || isNilValue(right))
        return {};
    const bool leftDate = left.metaType().id() == QMetaType::QDateTime;
    const bool rightDate = right.metaType().id() == QMetaType::QDateTime;
    if (leftDate || rightDate) {
        // msecsTo counts from its own date to the argument, so calling it on right gives left
        // minus right: 10:00:05 minus 10:00:00 is 5.0.
        if (leftDate && rightDate && function == QLatin1String("from:subtract:"))
            return double(right.toDateTime().msecsTo(left.toDateTime())) / 1000.0;
        if (leftDate && isNumberValue(right) && (function == QLatin1String("add:to:") || function == QLatin1String("from:subtract:"))) {
            // Subtraction is addition of the negated seconds: a date minus 1.5 moves by -1500
            // milliseconds. Rounding keeps a product just below a whole millisecond from being cut
            // down.
            const double seconds = function == QLatin1String("add:to:") ? right.toDouble() : -right.toDouble();
            return left.toDateTime().addMSecs(qint64(std::llround(seconds * 1000.0)));
        }
        // Only addition works with the date on the right; a number minus a date falls through to
        // nil.
        if (rightDate && isNumberValue(left) && function == QLatin1String("add:to:"))
            return right.toDateTime().addMSecs(qint64(std::llround(left.toDouble() * 1000.0)));
        return {};
    }
    if (!isNumberValue(left) || !isNumberValue(right))
        return {};
    const bool whole = isWholeNumber(left) && isWholeNumber(right);
    // These two are used only where whole is true. The real branches read the operands again as
    // doubles, so a fraction cut off here does no harm.
    const qint64 a = left.toLongLong();
    const qint64 b = right.toLongLong();
    qint64 exact = 0;
    if (function == QLatin1String("add:to:")) {
        // The builtin answers true on overflow. The sum is then made again in doubles, giving an
        // approximate value where a qint64 would have wrapped.
        if (whole && !__builtin_add_overflow(a, b, &exact))
            return QVariant::fromValue(exact);
        return left.toDouble() + right.toDouble();
    }
    if (function == QLatin1String("from:subtract:")) {
        if (whole && !__builtin_sub_overflow(a, b, &exact))
            return QVariant::fromValue(exact);
        return left.toDouble() - right.toDouble();
    }
    if (function == QLatin1String("multiply:by:")) {
        if (whole && !__builtin_mul_overflow(a, b, &exact))
            return QVariant::fromValue(exact);
        return left.toDouble() * right.toDouble();
    }
    if (function == QLatin1String("divide:by:")) {
        // The test is made on doubles, so it catches a whole 0 as well as 0.0. The quotient is
        // real even for whole operands: 6 / 3 gives 2.0.
        if (right.toDouble() == 0)
            return {};
        return left.toDouble() / right.toDouble();
    }
    if (function == QLatin1String("modulus:by:")) {
        if (whole) {
            // The smallest qint64 % -1 overflows in C++ although the remainder is 0, so that case
            // is answered by hand along with the zero divisor.
            if (b == 0 || (b == -1 && a == std::numeric_limits<qint64>::min()))
                return b == 0 ? QVariant() : QVariant::fromValue<qint64>(0);
            // The remainder takes the sign of the left side, as fmod does below: -7 % 3 gives -1.
            return QVariant::fromValue<qint64>(a % b);
        }
        if (right.toDouble() == 0)
            return {};
        return std::fmod(left.toDouble(), right.toDouble());
    }
    if (function == QLatin1String("raise:toPower:")) {
        const double result = std::pow(left.toDouble(), right.toDouble());
        // Infinity and NaN become nil: 0 ** -1 and -8 ** 0.5 both end here.
        return std::isfinite(result) ? QVariant(result) : QVariant();
    }
    return {};
}

// Compares with the predicates' own equality and no options, so set operations agree with
// predicates on what is equal. It is a linear scan, which makes the set operations quadratic in
// the list sizes.
bool listContains(const QVariantList& list, const QVariant& value)
{
    for (const QVariant& element : list) {
        if (Predicate::valuesEqual(element, value, 0))
            return true;
    }
    return false;
}
} // namespace

ExpressionPtr Expression::constant(const QVariant& value)
{
    auto expression = std::shared_ptr<Expression>(new Expression);
    expression->m_type = Type::ConstantValue;
    expression->m_constant = value;
    return expression;
}

ExpressionPtr Expression::evaluatedObject()
{
    auto expression = std::shared_ptr<Expression>(new Expression);
    expression->m_type = Type::EvaluatedObject;
    return expression;
}

ExpressionPtr Expression::keyPath(const QString& keyPath)
{
    auto expression = std::shared_ptr<Expression>(new Expression);
    expression->m_type = Type::KeyPath;
    expression->m_text = keyPath;
    return expression;
}

// Applies a path to the result of another expression instead of to the evaluated object.
ExpressionPtr Expression::keyPath(ExpressionPtr operand, const QString& keyPath)
{
    // Without an operand this is an ordinary key path. The qualified name is needed because the
    // parameter keyPath hides the function.
    if (!operand)
        return Expression::keyPath(keyPath);
    auto expression = std::shared_ptr<Expression>(new Expression);
    expression->m_type = Type::KeyPath;
    expression->m_text = keyPath;
    expression->m_arguments = {std::move(operand)};
    return expression;
}

ExpressionPtr Expression::subquery(ExpressionPtr collection, const QString& variable, std::shared_ptr<const Predicate> predicate)
{
    auto expression = std::shared_ptr<Expression>(new Expression);
    expression->m_type = Type::Subquery;
    // The name is kept without its "$", since bindings are keyed by the bare name and
    // predicateFormat writes the sign itself: "$x" is stored as "x".
    expression->m_text = variable.startsWith(QLatin1Char('$')) ? variable.mid(1) : variable;
    expression->m_arguments = {std::move(collection)};
    expression->m_predicate = std::move(predicate);
    return expression;
}

// Gives null for an unknown symbol, so the result must be checked before it is used as an operand.
ExpressionPtr Expression::arithmetic(const QString& symbol, ExpressionPtr left, ExpressionPtr right)
{
    for (const ArithmeticForm& form : arithmeticForms) {
        if (symbol == QLatin1String(form.symbol))
            return function(QLatin1String(form.function), {std::move(left), std::move(right)});
    }
    return nullptr;
}

QString Expression::arithmeticSymbol(const QString& function)
{
    for (const ArithmeticForm& form : arithmeticForms) {
        if (function == QLatin1String(form.function))
            return QLatin1String(form.symbol);
    }
    return {};
}

// Expects the name without "$": it is looked up in the bindings exactly as given, and printing
// puts the sign in front.
ExpressionPtr Expression::variable(const QString& name)
{
    auto expression = std::shared_ptr<Expression>(new Expression);
    expression->m_type = Type::Variable;
    expression->m_text = name;
    return expression;
}

// The name is stored unchecked and includes its colons, as in "sum:". One that evaluation does not
// know gives nil there.
ExpressionPtr Expression::function(const QString& name, const QList<ExpressionPtr>& arguments)
{
    auto expression = std::shared_ptr<Expression>(new Expression);
    expression->m_type = Type::Function;
    expression->m_text = name;
    expression->m_arguments = arguments;
    return expression;
}

ExpressionPtr Expression::aggregate(const QList<ExpressionPtr>& elements)
{
    auto expression = std::shared_ptr<Expression>(new Expression);
    expression->m_type = Type::Aggregate;
    expression->m_arguments = elements;
    return expression;
}

// Union, intersection and minus nodes must hold exactly two non-null operands, because evaluation
// and printing index both without a check.
ExpressionPtr Expression::unionSet(ExpressionPtr left, ExpressionPtr right)
{
    auto expression = std::shared_ptr<Expression>(new Expression);
    expression->m_type = Type::UnionSet;
    expression->m_arguments = {std::move(left), std::move(right)};
    return expression;
}

ExpressionPtr Expression::intersectSet(ExpressionPtr left, ExpressionPtr right)
{
    auto expression = std::shared_ptr<Expression>(new Expression);
    expression->m_type = Type::IntersectSet;
    expression->m_arguments = {std::move(left), std::move(right)};
    return expression;
}

ExpressionPtr Expression::minusSet(ExpressionPtr left, ExpressionPtr right)
{
    auto expression = std::shared_ptr<Expression>(new Expression);
    expression->m_type = Type::MinusSet;
    expression->m_arguments = {std::move(left), std::move(right)};
    return expression;
}

ExpressionPtr Expression::expressionWithFormat(const QString& format, const QVariantList& arguments, Error* error)
{
    return PredicateParser(format, arguments).parseExpressionOnly(error);
}

// SELF and plain key paths are resolved against object, variables against bindings. Bindings may
// be null, in which case variables evaluate to an invalid QVariant.
QVariant Expression::expressionValueWithObject(const QVariant& object, const QVariantMap* bindings) const
{
    switch (m_type) {
    case Type::ConstantValue:
        return m_constant;
    case Type::EvaluatedObject:
        return object;
    case Type::KeyPath:
        // With an operand, m_text is applied to the operand's value and the special beginnings
        // handled below are not considered.
        if (!m_arguments.isEmpty())
            return valueForKeyPath(m_arguments[0]->expressionValueWithObject(object, bindings), m_text);
        if (m_text.compare(QLatin1String("self"), Qt::CaseInsensitive) == 0)
            return object;
        if (m_text.startsWith(QLatin1Char('$'))) {
            const qsizetype dot = m_text.indexOf(QLatin1Char('.'));
            // Splits the variable from the rest of the path. In "$source.name" the dot is at 7, so
            // mid(1, 6) gives "source" and mid(8) gives "name". Without a dot the length -1 takes
            // everything after the "$".
            const QVariant base = bindings ? bindings->value(m_text.mid(1, dot < 0 ? -1 : dot - 1)) : QVariant();
            return dot < 0 ? base : valueForKeyPath(base, m_text.mid(dot + 1));
        }
        // Skips the five characters of "SELF." in whatever case they are written, leaving a path
        // relative to the object.
        if (m_text.startsWith(QLatin1String("SELF."), Qt::CaseInsensitive))
            return valueForKeyPath(object, m_text.mid(5));
        return valueForKeyPath(object, m_text);
    case Type::Variable:
        return bindings ? bindings->value(m_text) : QVariant();
    case Type::Subquery: {
        // Works on a copy of the bindings, so the subquery's variable can hide an outer one of the
        // same name without changing the caller's map.
        QVariantMap scope = bindings ? *bindings : QVariantMap();
        QVariantList members;
        for (const QVariant& member : asList(m_arguments[0]->expressionValueWithObject(object, bindings))) {
            // Inserting replaces the previous member under the same name. The predicate can reach
            // the member as its own object or through the variable, and still sees the outer
            // bindings.
            scope.insert(m_text, member);
            if (m_predicate && m_predicate->evaluateWithObject(member, &scope))
                members << member;
        }
        return members;
    }
    case Type::Aggregate: {
        QVariantList list;
        for (const ExpressionPtr& element : m_arguments)
            list << element->expressionValueWithObject(object, bindings);
        return list;
    }
    case Type::UnionSet:
    case Type::IntersectSet:
    case Type::MinusSet: {
        const QVariantList left = asList(m_arguments[0]->expressionValueWithObject(object, bindings));
        const QVariantList right = asList(m_arguments[1]->expressionValueWithObject(object, bindings));
        QVariantList result;
        if (m_type == Type::UnionSet) {
            // Duplicates are dropped and the left side's order comes first: {1, 2} UNION {2, 3}
            // gives {1, 2, 3}.
            for (const QVariant& value : left + right) {
                if (!listContains(result, value))
                    result << value;
            }
        } else {
            // One loop serves both remaining operations: an intersection keeps left values found
            // on the right, a minus those not found. {1, 2, 2, 3} MINUS {3} gives {1, 2}, with the
            // repeated 2 dropped as well.
            const bool keep = m_type == Type::IntersectSet;
            for (const QVariant& value : left) {
                if (listContains(right, value) == keep && !listContains(result, value))
                    result << value;
            }
        }
        return result;
    }
    case Type::Function: {
        QVariantList values;
        for (const ExpressionPtr& argument : m_arguments)
            values << argument->expressionValueWithObject(object, bindings);
        const QString name = m_text;
        // Has to come before the check for empty arguments, because "now" is normally called with
        // none.
        if (name == QLatin1String("now") || name == QLatin1String("now:"))
            return QDateTime::currentDateTime();
        // The size test guards the two index accesses; an arithmetic name with any other number of
        // arguments ends as nil further down.
        if (values.size() == 2 && !arithmeticSymbol(name).isEmpty())
            return arithmeticValue(name, values[0], values[1]);
        // The functions below read the first argument, which must therefore exist.
        if (values.isEmpty())
            return {};
        const QVariant first = values.first();
        // A value that is not a collection counts as 1 and an invalid one as 0.
        if (name == QLatin1String("count:"))
            return QVariant::fromValue<qint64>(isCollection(first) ? asList(first).size() : (first.isValid() ? 1 : 0));
        if (name == QLatin1String("lowercase:"))
            return first.isValid() ? QVariant(first.toString().toLower()) : QVariant();
        if (name == QLatin1String("uppercase:"))
            return first.isValid() ? QVariant(first.toString().toUpper()) : QVariant();
        // The result is a double even for a whole argument.
        if (name == QLatin1String("abs:"))
            return first.isValid() ? QVariant(qAbs(first.toDouble())) : QVariant();
        const QVariantList list = asList(first);
        if (name == QLatin1String("sum:") || name == QLatin1String("average:")) {
            double sum = 0;
            for (const QVariant& value : list)
                sum += value.toDouble();
            // The average of an empty list is nil, which also avoids dividing by zero, while the
            // sum of an empty list is 0.
            if (name == QLatin1String("average:"))
                return list.isEmpty() ? QVariant() : QVariant(sum / double(list.size()));
            return sum;
        }
        if (name == QLatin1String("min:") || name == QLatin1String("max:")) {
            QVariant best;
            for (const QVariant& value : list) {
                if (!value.isValid())
                    continue;
                const int order = best.isValid() ? Predicate::compareValues(value, best, 0) : 0;
                // The first valid element becomes best without a comparison. For "min:" a result
                // of -2 does not count as smaller, so best is kept; "max:" needs no such exception
                // because it only accepts positive results.
                if (!best.isValid() || (name == QLatin1String("min:") ? order < 0 && order != -2 : order > 0))
                    best = value;
            }
            return best;
        }
        return {};
    }
    }
    return {};
}

// Writes a value as a literal of the format language; lists are written by recursion, so nested
// ones work too.
QString Expression::formatConstant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("nil");
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    case QMetaType::QString: {
        QString text = value.toString();
        // Backslashes have to be doubled before quotes are escaped. In the other order the
        // backslash added for a quote would itself be doubled, and the quote would end the string
        // early.
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& element : value.toList())
            parts << formatConstant(element);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QMetaType::QDateTime:
        // NSDate counts seconds from the start of 2001 UTC, which is 978307200 seconds after the
        // Unix epoch. A time 1.5 seconds past that point is written as 1.500.
        return QStringLiteral("CAST(%1, \"NSDate\")").arg(double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0 - 978307200.0, 0, 'f', 3);
    default:
        break;
    }
    // The exact type test keeps out values that could merely be converted to a ManagedObjectID.
    if (value.canConvert<ManagedObjectID>() && value.metaType() == QMetaType::fromType<ManagedObjectID>())
        return value.value<ManagedObjectID>().URIRepresentationString();
    if (Object* object = toObject(value))
        return object->description();
    return value.toString();
}

QString Expression::predicateFormat() const
{
    switch (m_type) {
    case Type::ConstantValue:
        return formatConstant(m_constant);
    case Type::EvaluatedObject:
        return QStringLiteral("SELF");
    case Type::Subquery:
        return QStringLiteral("SUBQUERY(") + m_arguments[0]->predicateFormat() + QStringLiteral(", $") + m_text + QStringLiteral(", ")
               + (m_predicate ? m_predicate->predicateFormat() : QStringLiteral("TRUEPREDICATE")) + QLatin1Char(')');
    case Type::KeyPath: {
        static const QStringList reserved = {QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"),
                                             QStringLiteral("IN"), QStringLiteral("LIKE"), QStringLiteral("MATCHES"),
                                             QStringLiteral("CONTAINS"), QStringLiteral("BEGINSWITH"), QStringLiteral("ENDSWITH"),
                                             QStringLiteral("BETWEEN"), QStringLiteral("ANY"), QStringLiteral("ALL"),
                                             QStringLiteral("NONE"), QStringLiteral("SOME"), QStringLiteral("NIL"),
                                             QStringLiteral("NULL"), QStringLiteral("YES"), QStringLiteral("NO"),
                                             QStringLiteral("TRUE"), QStringLiteral("FALSE"), QStringLiteral("SELF"),
                                             QStringLiteral("UNION"), QStringLiteral("INTERSECT"), QStringLiteral("MINUS"),
                                             QStringLiteral("TRUEPREDICATE"), QStringLiteral("FALSEPREDICATE")};
        QStringList parts = m_text.split(QLatin1Char('.'));
        for (QString& part : parts) {
            // A path part that matches a keyword in any letter case gets a "#" to mark it as a
            // name: "range.in" is written "range.#in". The list must stay in upper case for the
            // comparison to work.
            if (reserved.contains(part.toUpper()))
                part.prepend(QLatin1Char('#'));
        }
        if (!m_arguments.isEmpty()) {
            const ExpressionPtr& operand = m_arguments[0];
            // These operands can be followed by a dot directly, as in $x.name. Others are
            // bracketed, since a + b.name would attach the path to b alone, where (a + b).name
            // covers the sum.
            const bool plain = operand->expressionType() == Type::Subquery || operand->expressionType() == Type::Variable
                               || (operand->expressionType() == Type::Function && arithmeticSymbol(operand->function()).isEmpty());
            const QString base = plain ? operand->predicateFormat() : QLatin1Char('(') + operand->predicateFormat() + QLatin1Char(')');
            return base + QLatin1Char('.') + parts.join(QLatin1Char('.'));
        }
        return parts.join(QLatin1Char('.'));
    }
    case Type::Variable:
        return QLatin1Char('$') + m_text;
    case Type::Aggregate: {
        QStringList parts;
        for (const ExpressionPtr& element : m_arguments)
            parts << element->predicateFormat();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Type::UnionSet:
        return m_arguments[0]->predicateFormat() + QStringLiteral(" UNION ") + m_arguments[1]->predicateFormat();
    case Type::IntersectSet:
        return m_arguments[0]->predicateFormat() + QStringLiteral(" INTERSECT ") + m_arguments[1]->predicateFormat();
    case Type::MinusSet:
        return m_arguments[0]->predicateFormat() + QStringLiteral(" MINUS ") + m_arguments[1]->predicateFormat();
    case Type::Function: {
        const QString symbol = arithmeticSymbol(m_text);
        // Two-operand arithmetic is written with its symbol. The modulus is excepted and takes the
        // call form below, as modulus:by(a, b).
        if (!symbol.isEmpty() && symbol != QLatin1String("%") && m_arguments.size() == 2) {
            auto side = [](const ExpressionPtr& operand) {
                // Nested arithmetic is bracketed without weighing precedence, so the grouping of
                // the tree stays visible: (a + b) * c, but also a + (b * c).
                const bool compound = operand->expressionType() == Type::Function && !arithmeticSymbol(operand->function()).isEmpty();
                // Brackets around a negative number keep two signs from meeting: a - (-1).
                const bool negative = operand->expressionType() == Type::ConstantValue && isNumberValue(operand->constantValue())
                                      && operand->constantValue().toDouble() < 0;
                return compound || negative ? QLatin1Char('(') + operand->predicateFormat() + QLatin1Char(')') : operand->predicateFormat();
            };
            return side(m_arguments[0]) + QLatin1Char(' ') + symbol + QLatin1Char(' ') + side(m_arguments[1]);
        }
        QStringList parts;
        for (const ExpressionPtr& argument : m_arguments)
            parts << argument->predicateFormat();
        QString name = m_text;
        // Only the last colon goes, so "sum:" is written sum(...) while colons inside a name
        // remain.
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        return name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    }
    return {};
}

} // namespace platform
