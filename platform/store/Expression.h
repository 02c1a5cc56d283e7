#pragma once

#include "platform/core/Error.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace platform {

class Expression;
class Predicate;
using ExpressionPtr = std::shared_ptr<const Expression>;

// One side of a comparison: a constant, the evaluated object (SELF), a key path (of the object, or of
// another expression's value: "SUBQUERY(...).@count"), a $variable, a function call ("count:", "sum:",
// "lowercase:", ...; arithmetic is the functions "add:to:", "from:subtract:", "multiply:by:",
// "divide:by:", "modulus:by:" and "raise:toPower:", written a + b, a - b, a * b, a / b and a ** b), an
// aggregate { a, b }, a set operation (UNION, INTERSECT, MINUS) of two expressions, or a subquery
// SUBQUERY(collection, $x, predicate): the members of the collection for which the predicate holds,
// with $x bound to the member. Immutable; evaluated through key-value coding.
class Expression {
public:
    enum class Type { ConstantValue, EvaluatedObject, KeyPath, Variable, Function, Aggregate, UnionSet, IntersectSet, MinusSet, Subquery };

    static ExpressionPtr constant(const QVariant& value);
    static ExpressionPtr evaluatedObject();
    static ExpressionPtr keyPath(const QString& keyPath);
    // The key path applied to operand's value.
    static ExpressionPtr keyPath(ExpressionPtr operand, const QString& keyPath);
    static ExpressionPtr subquery(ExpressionPtr collection, const QString& variable, std::shared_ptr<const Predicate> predicate);
    // Arithmetic: "+", "-", "*", "/", "**" (and "%" for modulus:by:) made into their function forms.
    static ExpressionPtr arithmetic(const QString& symbol, ExpressionPtr left, ExpressionPtr right);
    // The arithmetic function's symbol ("+" for "add:to:", ...), or empty for other functions.
    static QString arithmeticSymbol(const QString& function);
    static ExpressionPtr variable(const QString& name);
    // name with its trailing colon(s) as written in code ("count:", "now"); arguments in order.
    static ExpressionPtr function(const QString& name, const QList<ExpressionPtr>& arguments);
    static ExpressionPtr aggregate(const QList<ExpressionPtr>& elements);
    static ExpressionPtr unionSet(ExpressionPtr left, ExpressionPtr right);
    static ExpressionPtr intersectSet(ExpressionPtr left, ExpressionPtr right);
    static ExpressionPtr minusSet(ExpressionPtr left, ExpressionPtr right);
    // Parses one expression in the predicate format syntax ("$source.name", "FUNCTION($manager, 'f:', 1)").
    static ExpressionPtr expressionWithFormat(const QString& format, const QVariantList& arguments = {},
                                              Error* error = nullptr);

    Type expressionType() const { return m_type; }
    const QVariant& constantValue() const { return m_constant; }
    // Key path, variable name (also a subquery's, without "$") or function name.
    const QString& keyPath() const { return m_text; }
    // What a key path applies to (null: the evaluated object); a subquery's collection.
    ExpressionPtr operand() const { return m_type == Type::KeyPath || m_type == Type::Subquery ? m_arguments.value(0) : nullptr; }
    const std::shared_ptr<const Predicate>& subqueryPredicate() const { return m_predicate; }
    const QString& variable() const { return m_text; }
    const QString& function() const { return m_text; }
    const QList<ExpressionPtr>& arguments() const { return m_arguments; }
    const QList<ExpressionPtr>& collection() const { return m_arguments; }
    ExpressionPtr leftExpression() const { return m_arguments.value(0); }
    ExpressionPtr rightExpression() const { return m_arguments.value(1); }

    // The value for object; variables come from bindings. A key path on a list answers the list of the
    // elements' values, as key-value coding does.
    QVariant expressionValueWithObject(const QVariant& object, const QVariantMap* bindings = nullptr) const;
    QString predicateFormat() const;

    // Formats a constant the way the parser reads it back.
    static QString formatConstant(const QVariant& value);

private:
    Expression() = default;
    Type m_type = Type::ConstantValue;
    QVariant m_constant;
    QString m_text;
    QList<ExpressionPtr> m_arguments;
    std::shared_ptr<const Predicate> m_predicate;
};

} // namespace platform
