#pragma once

#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"
#include "platform/store/SqlSchema.h"

#include <QString>
#include <QVariantList>

#include <functional>

namespace platform {

// Turns the parts of a predicate that only touch stored properties into a WHERE clause over the fetch
// entity's table (alias t0), with every value bound as a parameter. To-many key paths become EXISTS
// subqueries, @count, count: and SUBQUERY(...).@count counting subqueries, to-one paths scalar
// subqueries, and + - * / over numeric attributes SQL arithmetic. What cannot be
// translated (derived keys, transformable values, functions, mismatched types) is handed back as a
// residual predicate for evaluation in memory; only whole conjuncts of a top-level AND are split off.
class PredicateSqlTranslator {
public:
    PredicateSqlTranslator(const SqlSchema& schema, const EntityDescription* entity, const QString& storeIdentifier);

    struct Result {
        QString where;
        QVariantList bindings;
        PredicatePtr residual; // null when everything translated
    };
    Result translate(const PredicatePtr& predicate);
    // True (with the clause) when every descriptor orders by a stored attribute with a built-in comparator.
    bool translateSort(const QList<SortDescriptor>& descriptors, QString* orderBy) const;

private:
    struct Sql {
        QString text;
        QVariantList bindings;
    };
    enum class ValueKind { Attribute, ObjectKey, Number };
    struct Operand {
        QString sql;
        ValueKind kind = ValueKind::Attribute;
        const AttributeDescription* attribute = nullptr;
        const EntityDescription* entity = nullptr; // for ObjectKey
        QVariantList bindings;                     // bound inside sql, in order
    };
    struct Collection {
        QString from;  // "FROM ... WHERE link"
        Operand element;
    };
    using Comparison = std::function<bool(const Operand&, Sql*)>;

    bool translatePredicate(const Predicate& predicate, Sql* out);
    // The key path of expression relative to the current scope (a subquery's variable stands for its
    // member); false for anything else.
    bool scopedKeyPath(const ExpressionPtr& expression, QString* keyPath) const;
    bool numericOperand(const ExpressionPtr& expression, Operand* out);
    bool subqueryCount(const ExpressionPtr& subquery, Operand* out);
    bool translateComparison(const Predicate& predicate, Sql* out);
    bool scalarPath(const QString& alias, const EntityDescription* entity, const QStringList& components, Operand* out);
    bool collectionPath(const QString& alias, const EntityDescription* entity, const QStringList& components,
                        Collection* out, Operand* countOut);
    bool toManyLink(const QString& alias, const RelationshipDescription* relationship, QString* from, QString* child);
    bool compareOperand(const Operand& operand, Predicate::Operator op, int options, const QVariant& constant, Sql* out) const;
    bool constantFor(const Operand& operand, const QVariant& value, QVariant* bound, bool* impossible) const;
    QString nextAlias();

    const SqlSchema& m_schema;
    const EntityDescription* m_entity;
    // What key paths start from: the fetch entity's row (t0), or inside a subquery its member's row.
    QString m_alias = QStringLiteral("t0");
    const EntityDescription* m_scope = nullptr;
    QString m_variable;
    QString m_store;
    int m_aliases = 0;
};

} // namespace platform
