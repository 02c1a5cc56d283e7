#pragma once

#include "platform/core/Error.h"
#include "platform/store/Expression.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace platform {

class Predicate;
using PredicatePtr = std::shared_ptr<const Predicate>;

// A test on objects: comparisons of two expressions, AND/OR/NOT of predicates, TRUEPREDICATE and
// FALSEPREDICATE. Made from a format string ("name BEGINSWITH[cd] %@ AND rating >= 3") or in code.
// Evaluated in memory through key-value coding; the store translates to SQL what maps onto stored
// properties and evaluates the rest in memory, with the same answers.
class Predicate {
public:
    enum class Kind { Comparison, And, Or, Not, True, False };
    enum class Operator {
        LessThan,
        LessThanOrEqualTo,
        GreaterThan,
        GreaterThanOrEqualTo,
        EqualTo,
        NotEqualTo,
        Matches,
        Like,
        BeginsWith,
        EndsWith,
        In,
        Contains,
        Between,
    };
    // Any: true when the comparison holds for some element of a to-many left side; All: for every one.
    enum class Modifier { Direct, Any, All };
    enum Option { CaseInsensitive = 0x1, DiacriticInsensitive = 0x2 };

    // %@ (any value: strings, numbers, dates, objects, object IDs, lists), %K (a key path), %d %i %ld
    // %lu %u (integers), %f %lf (numbers), %% (a percent sign). Null with an error on a syntax error or
    // a missing argument.
    static PredicatePtr predicateWithFormat(const QString& format, const QVariantList& arguments = {},
                                            Error* error = nullptr);
    template <class... A>
    static PredicatePtr withFormat(const QString& format, const A&... arguments)
    {
        return predicateWithFormat(format, QVariantList{QVariant::fromValue(arguments)...});
    }

    static PredicatePtr comparison(ExpressionPtr left, ExpressionPtr right, Operator op,
                                   Modifier modifier = Modifier::Direct, int options = 0);
    static PredicatePtr andPredicate(const QList<PredicatePtr>& subpredicates);
    static PredicatePtr orPredicate(const QList<PredicatePtr>& subpredicates);
    static PredicatePtr notPredicate(PredicatePtr subpredicate);
    static PredicatePtr truePredicate();
    static PredicatePtr falsePredicate();

    Kind kind() const { return m_kind; }
    ExpressionPtr leftExpression() const { return m_left; }
    ExpressionPtr rightExpression() const { return m_right; }
    Operator predicateOperatorType() const { return m_operator; }
    Modifier comparisonPredicateModifier() const { return m_modifier; }
    int options() const { return m_options; }
    const QList<PredicatePtr>& subpredicates() const { return m_subpredicates; }

    bool evaluateWithObject(const QVariant& object, const QVariantMap* bindings = nullptr) const;
    QString predicateFormat() const;

    // Comparison of two values as the predicate operators see them: numbers numerically, strings with the
    // options, dates by time, objects and object IDs by identity. Answers -2 when they cannot be ordered.
    static int compareValues(const QVariant& a, const QVariant& b, int options);
    static bool valuesEqual(const QVariant& a, const QVariant& b, int options);

private:
    Predicate() = default;
    bool evaluateComparison(const QVariant& object, const QVariantMap* bindings) const;
    bool compareDirect(const QVariant& left, const QVariant& right) const;

    Kind m_kind = Kind::True;
    ExpressionPtr m_left;
    ExpressionPtr m_right;
    Operator m_operator = Operator::EqualTo;
    Modifier m_modifier = Modifier::Direct;
    int m_options = 0;
    QList<PredicatePtr> m_subpredicates;
};

} // namespace platform
