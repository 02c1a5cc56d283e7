/*
 * Translates a predicate tree into an SQLite condition and hands back whatever SQL cannot express
 * as a residual predicate. translate() splits a top-level AND, translatePredicate() walks down to
 * the comparisons, and translateComparison() turns a left side into an Operand or Collection that
 * compareOperand() sets against a constant. A false return means "not translatable" and leaves the
 * output unusable. Parameters are positional, so bindings have to be collected in the order of
 * their ? marks. m_alias, m_scope and m_variable say which row the key paths refer to, and they
 * change while a subquery is translated.
 */
#include "platform/store/PredicateSqlTranslator.h"

#include "platform/core/VariantValues.h"
#include "platform/core/Object.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/SqliteStatement.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace platform {

namespace {

// Booleans count as numbers, which fits constantFor(), where true and false are bound as 1 and 0.
// Types that fall to the default cannot take part in arithmetic.
bool isNumericAttribute(const AttributeDescription* attribute)
{
    switch (attribute->attributeType()) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Double:
    case AttributeType::Float:
    case AttributeType::Boolean:
        return true;
    default:
        return false;
    }
}

// Masks the options to the two flags used for text and returns them as literal digits, so they go
// into the SQL directly and need no parameter.
const QString optionText(int options)
{
    return QString::number(options & (Predicate::CaseInsensitive | Predicate::DiacriticInsensitive));
}

// Lists above this size are bound as one JSON array instead of one parameter per element.
constexpr qsizetype LargeListSize = 200;

// A value of any other type gives an empty list, just as an empty list does. Op::In therefore
// tests the type beforehand, while Op::Between relies on finding exactly two elements.
QVariantList constantList(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QVariantList)
        return value.toList();
    if (value.metaType().id() == QMetaType::QStringList) {
        QVariantList list;
        for (const QString& text : value.toStringList())
            list << text;
        return list;
    }
    return {};
}

// Folds an expression that depends on no object into one value: a constant, arithmetic over such
// values, or a list of them. The test recurses, so "{1, 2 + 3}" gives the list 1, 5, while a key
// path anywhere inside gives false. *value is written only on success.
bool constantValueOf(const ExpressionPtr& expression, QVariant* value)
{
    if (expression->expressionType() == Expression::Type::ConstantValue) {
        *value = expression->constantValue();
        return true;
    }
    if (expression->expressionType() == Expression::Type::Function && !Expression::arithmeticSymbol(expression->function()).isEmpty()) {
        // Arithmetic of constants is a constant.
        for (const ExpressionPtr& argument : expression->arguments()) {
            // The arguments are only tested here and their values dropped, because the function is
            // evaluated as a whole afterwards. The empty object passed there is enough, since
            // nothing in the expression reads from it.
            QVariant ignored;
            if (!constantValueOf(argument, &ignored))
                return false;
        }
        *value = expression->expressionValueWithObject({});
        return true;
    }
    if (expression->expressionType() == Expression::Type::Aggregate) {
        QVariantList list;
        for (const ExpressionPtr& element : expression->collection()) {
            QVariant item;
            if (!constantValueOf(element, &item))
                return false;
            list << item;
        }
        *value = list;
        return true;
    }
    return false;
}

} // namespace

// m_entity stays the entity given here and serves translateSort(), while m_scope starts out equal
// to it and moves into subqueries. The store identifier is held in upper case, and constantFor()
// compares it exactly, case included.
PredicateSqlTranslator::PredicateSqlTranslator(const SqlSchema& schema, const EntityDescription* entity,
                                               const QString& storeIdentifier)
    : m_schema(schema)
    , m_entity(entity)
    , m_scope(entity)
    , m_store(storeIdentifier.toUpper())
{
}

// The numbers run on across the whole translation, so a nested SELECT cannot reuse the alias of an
// enclosing one, and an inner condition can still refer to the outer row. Attempts that fail
// merely leave gaps in the numbering.
QString PredicateSqlTranslator::nextAlias()
{
    return QStringLiteral("t") + QString::number(++m_aliases);
}

// Only a top-level AND can be split, because each of its members narrows the result independently.
// Rows that pass where must still be tested against residual. If the first of two members
// translates and the second does not, where holds the first and residual the second. A null
// predicate leaves the result at its defaults, and where is also empty when nothing could be
// translated.
PredicateSqlTranslator::Result PredicateSqlTranslator::translate(const PredicatePtr& predicate)
{
    Result result;
    if (!predicate)
        return result;
    QList<PredicatePtr> conjuncts =
        predicate->kind() == Predicate::Kind::And ? predicate->subpredicates() : QList<PredicatePtr>{predicate};
    QStringList parts;
    QList<PredicatePtr> residual;
    for (const PredicatePtr& conjunct : conjuncts) {
        // A fresh Sql for each member keeps the text and bindings of a failed attempt out of the
        // result.
        Sql sql;
        if (translatePredicate(*conjunct, &sql)) {
            parts << QLatin1Char('(') + sql.text + QLatin1Char(')');
            result.bindings += sql.bindings;
        } else {
            residual << conjunct;
        }
    }
    result.where = parts.join(QStringLiteral(" AND "));
    if (residual.size() == 1)
        result.residual = residual.first();
    else if (!residual.isEmpty())
        result.residual = Predicate::andPredicate(residual);
    return result;
}

// Below the top level it is all or nothing: if one member of an AND or OR cannot be translated,
// the whole node fails. Leaving out an OR branch, for instance, would lose the rows that only this
// branch matches.
bool PredicateSqlTranslator::translatePredicate(const Predicate& predicate, Sql* out)
{
    switch (predicate.kind()) {
    case Predicate::Kind::True:
        out->text = QStringLiteral("1");
        return true;
    case Predicate::Kind::False:
        out->text = QStringLiteral("0");
        return true;
    case Predicate::Kind::Not: {
        // For a test of name against 'a' and a row without a name, the inner condition is NULL,
        // COALESCE makes it 0 and NOT gives 1, so the row is found. A bare NOT would stay NULL and
        // lose it.
        Sql inner;
        if (!translatePredicate(*predicate.subpredicates().first(), &inner))
            return false;
        // Comparisons with NULL are unknown in SQL and false in memory; NOT must see false.
        out->text = QStringLiteral("NOT COALESCE((") + inner.text + QStringLiteral("), 0)");
        out->bindings = inner.bindings;
        return true;
    }
    case Predicate::Kind::And:
    case Predicate::Kind::Or: {
        QStringList parts;
        for (const PredicatePtr& sub : predicate.subpredicates()) {
            Sql inner;
            if (!translatePredicate(*sub, &inner))
                return false;
            // The parentheses are needed because a member's text can contain a bare OR, as a list
            // with nil produces in compareOperand().
            parts << QLatin1Char('(') + inner.text + QLatin1Char(')');
            out->bindings += inner.bindings;
        }
        // An empty AND is true and an empty OR is false. Joining no parts would give an empty
        // text, which is not a valid condition.
        if (parts.isEmpty()) {
            out->text = predicate.kind() == Predicate::Kind::And ? QStringLiteral("1") : QStringLiteral("0");
            return true;
        }
        out->text = parts.join(predicate.kind() == Predicate::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
        return true;
    }
    case Predicate::Kind::Comparison:
        return translateComparison(predicate, out);
    }
    return false;
}

// Builds the FROM and WHERE that list the rows at the far end of a to-many relationship, tied to
// the row named by alias. On success the text ends inside the WHERE clause, so callers can append
// " AND (...)" directly. *child receives the alias of the destination row.
bool PredicateSqlTranslator::toManyLink(const QString& alias, const RelationshipDescription* relationship, QString* from,
                                        QString* child)
{
    if (relationship->isTransient())
        return false;
    const SqlSchema::RelationshipStorage& storage = m_schema.storageFor(relationship);
    const EntityDescription* destination = relationship->destinationEntity();
    const QString table = SqlSchema::quote(m_schema.tableForEntity(destination->rootEntity()));
    *child = nextAlias();
    QString entityTest;
    // Subentities live in the table of their root entity, so for a destination below the root the
    // rows are narrowed by Z_ENT to that entity and its descendants. A root destination needs no
    // such test.
    if (destination->superentity()) {
        QStringList numbers;
        for (const EntityDescription* member : destination->selfAndAllSubentities())
            numbers << QString::number(member->entityNumber());
        entityTest = QStringLiteral(" AND ") + *child + QStringLiteral(".Z_ENT IN (") + numbers.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    switch (storage.kind) {
    case SqlSchema::RelationshipKind::InverseForeignKey:
        *from = QStringLiteral("FROM ") + table + QLatin1Char(' ') + *child + QStringLiteral(" WHERE ") + *child + QLatin1Char('.')
                + SqlSchema::quote(storage.column) + QStringLiteral(" = ") + alias + QStringLiteral(".Z_PK") + entityTest;
        return true;
    case SqlSchema::RelationshipKind::Join:
    // A row of the join table holds both keys. Going forward, Z_SRC is the starting row and Z_DST
    // the member; on the inverse side the two swap. With t0 as the start, t1 as child and t2 as
    // join, the forward form ties t1.Z_PK to t2.Z_DST and t2.Z_SRC to t0.Z_PK.
    case SqlSchema::RelationshipKind::InverseJoin: {
        const QString join = nextAlias();
        const bool forward = storage.kind == SqlSchema::RelationshipKind::Join;
        *from = QStringLiteral("FROM ") + SqlSchema::quote(storage.table) + QLatin1Char(' ') + join + QStringLiteral(" JOIN ") + table
                + QLatin1Char(' ') + *child + QStringLiteral(" ON ") + *child + QStringLiteral(".Z_PK = ") + join
                + (forward ? QStringLiteral(".Z_DST") : QStringLiteral(".Z_SRC")) + QStringLiteral(" WHERE ") + join
                + (forward ? QStringLiteral(".Z_SRC = ") : QStringLiteral(".Z_DST = ")) + alias + QStringLiteral(".Z_PK") + entityTest;
        return true;
    }
    case SqlSchema::RelationshipKind::ForeignKey:
        break;
    }
    return false;
}

// Turns a path that yields at most one value into an SQL expression. Each to-one step that is
// followed by more becomes a correlated SELECT around the expression for the rest, built by
// recursion with the destination as the new entity. It returns false for a path that meets a
// to-many relationship, a transient or unknown property, or a transformable attribute; callers
// then try collectionPath() or give up.
bool PredicateSqlTranslator::scalarPath(const QString& alias, const EntityDescription* entity,
                                        const QStringList& components, Operand* out)
{
    if (components.isEmpty())
        return false;
    const QString& key = components.first();
    const PropertyDescription* property = entity->propertyNamed(key);
    if (!property || property->isTransient())
        return false;
    if (property->isAttribute()) {
        // An attribute has nothing below it, so it must be the last component.
        if (components.size() != 1)
            return false;
        const auto* attribute = static_cast<const AttributeDescription*>(property);
        if (attribute->attributeType() == AttributeType::Transformable)
            return false;
        out->sql = alias + QLatin1Char('.') + SqlSchema::quote(m_schema.columnFor(entity, key));
        out->kind = ValueKind::Attribute;
        out->attribute = attribute;
        return true;
    }
    const auto* relationship = static_cast<const RelationshipDescription*>(property);
    if (relationship->isToMany())
        return false;
    const SqlSchema::RelationshipStorage& storage = m_schema.storageFor(relationship);
    const EntityDescription* destination = relationship->destinationEntity();
    const QString table = SqlSchema::quote(m_schema.tableForEntity(destination->rootEntity()));
    QString keySql;
    QString child = nextAlias();
    // The key column sits in this row, so a path that ends here needs no SELECT: the column
    // already holds the destination's primary key. A longer path looks up the row t1 whose Z_PK
    // equals that column and selects the rest from it. If the column is NULL, no row is found and
    // the value is NULL.
    if (storage.kind == SqlSchema::RelationshipKind::ForeignKey) {
        keySql = alias + QLatin1Char('.') + SqlSchema::quote(storage.column);
        if (components.size() == 1) {
            out->sql = keySql;
            out->kind = ValueKind::ObjectKey;
            out->entity = destination;
            return true;
        }
        Operand inner;
        if (!scalarPath(child, destination, components.mid(1), &inner))
            return false;
        out->sql = QStringLiteral("(SELECT ") + inner.sql + QStringLiteral(" FROM ") + table + QLatin1Char(' ') + child
                   + QStringLiteral(" WHERE ") + child + QStringLiteral(".Z_PK = ") + keySql + QLatin1Char(')');
        out->kind = inner.kind;
        out->attribute = inner.attribute;
        out->entity = inner.entity;
        out->bindings = inner.bindings;
        return true;
    }
    // Here the destination's row holds the key, so even the object itself has to be looked up by a
    // SELECT. LIMIT 1 caps the lookup at one row, the most that a to-one relationship can mean.
    if (storage.kind == SqlSchema::RelationshipKind::InverseForeignKey) {
        Operand inner;
        if (components.size() == 1) {
            inner.sql = child + QStringLiteral(".Z_PK");
            inner.kind = ValueKind::ObjectKey;
            inner.entity = destination;
        } else if (!scalarPath(child, destination, components.mid(1), &inner)) {
            return false;
        }
        out->sql = QStringLiteral("(SELECT ") + inner.sql + QStringLiteral(" FROM ") + table + QLatin1Char(' ') + child
                   + QStringLiteral(" WHERE ") + child + QLatin1Char('.') + SqlSchema::quote(storage.column) + QStringLiteral(" = ")
                   + alias + QStringLiteral(".Z_PK LIMIT 1)");
        out->kind = inner.kind;
        out->attribute = inner.attribute;
        out->entity = inner.entity;
        out->bindings = inner.bindings;
        return true;
    }
    return false;
}

// Handles a path whose first step is to-many and whose further steps give one value for each
// member. countOut selects the mode: when set, only "@count" directly after the relationship is
// accepted and out stays untouched; when null, that form is refused and out is filled. A path
// whose to-many step comes later, such as to-one then to-many, returns false.
bool PredicateSqlTranslator::collectionPath(const QString& alias, const EntityDescription* entity,
                                            const QStringList& components, Collection* out, Operand* countOut)
{
    if (components.isEmpty())
        return false;
    const RelationshipDescription* relationship = entity->relationshipNamed(components.first());
    if (!relationship || !relationship->isToMany())
        return false;
    QString from;
    QString child;
    if (!toManyLink(alias, relationship, &from, &child))
        return false;
    const QStringList rest = components.mid(1);
    if (rest.size() == 1 && rest.first() == QLatin1String("@count")) {
        if (!countOut)
            return false;
        countOut->sql = QStringLiteral("(SELECT COUNT(*) ") + from + QLatin1Char(')');
        countOut->kind = ValueKind::Number;
        return true;
    }
    if (countOut)
        return false;
    out->from = from;
    // Without further components the member itself is the element. subqueryCount() later cuts the
    // alias out of this exact ".Z_PK" form.
    if (rest.isEmpty()) {
        out->element.sql = child + QStringLiteral(".Z_PK");
        out->element.kind = ValueKind::ObjectKey;
        out->element.entity = relationship->destinationEntity();
        return true;
    }
    // The rest of the path starts from the member's alias, so element.sql has a meaning only
    // inside a SELECT that uses out->from.
    return scalarPath(child, relationship->destinationEntity(), rest, &out->element);
}

// Converts a constant into the value to bind for the operand's type. There are three outcomes:
// false if the types do not fit, which leaves the comparison to memory; true with *impossible set
// if the constant is an object that no row can equal; and true with *bound filled. Callers must
// test impossible before they use bound.
bool PredicateSqlTranslator::constantFor(const Operand& operand, const QVariant& value, QVariant* bound,
                                         bool* impossible) const
{
    *impossible = false;
    if (operand.kind == ValueKind::ObjectKey) {
        ManagedObjectID id;
        if (value.metaType() == QMetaType::fromType<ManagedObjectID>()) {
            id = value.value<ManagedObjectID>();
        } else if (auto* managed = dynamic_cast<ManagedObject*>(toObject(value))) {
            id = managed->objectID();
        } else {
            return false;
        }
        // A null or temporary ID, or one from another store or another entity tree, has no row to
        // match here. Entities are compared by their root because subentities share the root's
        // table, and with it the primary keys.
        if (id.isNull() || id.isTemporaryID() || id.storeIdentifier() != m_store
            || id.entity()->rootEntity()->name() != operand.entity->rootEntity()->name()) {
            *impossible = true;
            return true;
        }
        *bound = QVariant::fromValue<qint64>(id.primaryKey());
        return true;
    }
    if (operand.kind == ValueKind::Number) {
        if (!isNumberValue(value))
            return false;
        *bound = value.metaType().id() == QMetaType::Bool ? QVariant(value.toBool() ? 1 : 0) : value;
        return true;
    }
    // From here on the operand is taken to be an attribute, so operand.attribute must be set.
    const AttributeDescription* attribute = operand.attribute;
    if (isNumericAttribute(attribute)) {
        if (!isNumberValue(value))
            return false;
        *bound = value.metaType().id() == QMetaType::Bool ? QVariant(value.toBool() ? 1 : 0) : value;
        return true;
    }
    // No conversion is attempted: a number given for a String attribute returns false. Dates go
    // through SqliteStatement::secondsFromDate(), so they are compared as seconds.
    switch (attribute->attributeType()) {
    case AttributeType::String:
        if (value.metaType().id() != QMetaType::QString)
            return false;
        *bound = value;
        return true;
    case AttributeType::Date:
        if (value.metaType().id() != QMetaType::QDateTime)
            return false;
        *bound = SqliteStatement::secondsFromDate(value.toDateTime());
        return true;
    case AttributeType::Binary:
        if (value.metaType().id() != QMetaType::QByteArray)
            return false;
        *bound = value;
        return true;
    default:
        return false;
    }
}

// Writes the comparison of one operand with one constant. out starts with the operand's own
// bindings because x normally stands before the constant; the cases that put a ? before x or use x
// twice rearrange or repeat them. The text may contain a bare AND or OR, so callers have to wrap
// it in parentheses before combining it.
bool PredicateSqlTranslator::compareOperand(const Operand& operand, Predicate::Operator op, int options,
                                            const QVariant& constant, Sql* out) const
{
    using Op = Predicate::Operator;
    const bool stringValued = operand.kind == ValueKind::Attribute && operand.attribute->attributeType() == AttributeType::String;
    // Equality is the only comparison of binary values done in SQL; the other operators are left
    // to memory.
    if (operand.kind == ValueKind::Attribute && operand.attribute->attributeType() == AttributeType::Binary
        && op != Op::EqualTo && op != Op::NotEqualTo)
        return false;
    // The options concern text only. For other operands they are ignored by equality and IN, and
    // they make the remaining operators untranslatable.
    const int opts = stringValued ? (options & (Predicate::CaseInsensitive | Predicate::DiacriticInsensitive)) : 0;
    if (!stringValued && options && op != Op::EqualTo && op != Op::NotEqualTo && op != Op::In)
        return false;
    const QString x = operand.sql;
    out->bindings = operand.bindings;
    // Both sides must be folded alike, so the column and its ? go through the same cv_fold call;
    // without options the text stays plain. The cv_ functions are not built into SQLite, so the
    // connection that runs the query has to define them.
    auto folded = [&](const QString& sql) {
        return opts ? QStringLiteral("cv_fold(") + sql + QStringLiteral(", ") + optionText(opts) + QLatin1Char(')') : sql;
    };

    switch (op) {
    case Op::EqualTo:
    case Op::NotEqualTo: {
        const bool equal = op == Op::EqualTo;
        // In SQL a comparison with "= NULL" is never true, so nil needs IS NULL or IS NOT NULL.
        if (isNilValue(constant)) {
            out->text = x + (equal ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
            return true;
        }
        QVariant bound;
        bool impossible = false;
        if (!constantFor(operand, constant, &bound, &impossible))
            return false;
        // No row can equal such an object, so the answer is fixed: 0 for equal, 1 for not equal.
        if (impossible) {
            out->text = equal ? QStringLiteral("0") : QStringLiteral("1");
            return true;
        }
        // IS NOT treats NULL as an ordinary value, unlike <>. For an empty column and the constant
        // 5, NULL <> 5 is unknown and drops the row, while NULL IS NOT 5 is true and keeps it.
        out->text = folded(x) + (equal ? QStringLiteral(" = ") : QStringLiteral(" IS NOT ")) + folded(QStringLiteral("?"));
        out->bindings << bound;
        return true;
    }
    case Op::LessThan:
    case Op::LessThanOrEqualTo:
    case Op::GreaterThan:
    case Op::GreaterThanOrEqualTo: {
        // Primary keys could be ordered in SQL, but their order says nothing about the objects, so
        // the comparison is refused.
        if (operand.kind == ValueKind::ObjectKey)
            return false;
        const QString symbol = op == Op::LessThan ? QStringLiteral("<")
                               : op == Op::LessThanOrEqualTo ? QStringLiteral("<=")
                               : op == Op::GreaterThan ? QStringLiteral(">")
                                                       : QStringLiteral(">=");
        if (isNilValue(constant)) {
            out->text = QStringLiteral("0");
            return true;
        }
        QVariant bound;
        bool impossible = false;
        if (!constantFor(operand, constant, &bound, &impossible) || impossible)
            return false;
        // Strings are compared by a function whose result is tested against 0: a row's text less
        // than the constant reads cv_compare(x, ?, options) < 0. Other types use the operator
        // directly on the bound value.
        if (stringValued)
            out->text = QStringLiteral("cv_compare(") + x + QStringLiteral(", ?, ") + optionText(opts) + QStringLiteral(") ") + symbol + QStringLiteral(" 0");
        else
            out->text = x + QLatin1Char(' ') + symbol + QStringLiteral(" ?");
        out->bindings << bound;
        return true;
    }
    case Op::Matches:
    case Op::Like:
    case Op::BeginsWith:
    case Op::EndsWith:
    case Op::Contains: {
        if (!stringValued)
            return false;
        if (constant.metaType().id() != QMetaType::QString) {
            if (isNilValue(constant)) {
                out->text = QStringLiteral("0");
                return true;
            }
            return false;
        }
        // The row's text is the first argument and the constant the second. The options are passed
        // to the function itself, so neither side is wrapped in cv_fold.
        const QString function = op == Op::Matches ? QStringLiteral("cv_matches")
                                 : op == Op::Like ? QStringLiteral("cv_like")
                                 : op == Op::BeginsWith ? QStringLiteral("cv_begins")
                                 : op == Op::EndsWith ? QStringLiteral("cv_ends")
                                                      : QStringLiteral("cv_contains");
        out->text = function + QLatin1Char('(') + x + QStringLiteral(", ?, ") + QString::number(options & 3) + QLatin1Char(')');
        out->bindings << constant;
        return true;
    }
    case Op::In: {
        // With a string on the right, IN asks whether the row's text occurs inside that constant,
        // so the arguments of cv_contains are swapped compared with Op::Contains.
        if (constant.metaType().id() == QMetaType::QString) {
            if (!stringValued)
                return false;
            out->text = QStringLiteral("cv_contains(?, ") + x + QStringLiteral(", ") + QString::number(options & 3) + QLatin1Char(')');
            // The constant is the first parameter in the text, before any bound inside the operand.
            QVariantList reordered{constant};
            reordered += operand.bindings;
            out->bindings = reordered;
            return true;
        }
        if (constant.metaType().id() != QMetaType::QVariantList && constant.metaType().id() != QMetaType::QStringList)
            return false;
        const QVariantList elements = constantList(constant);
        QVariantList bound;
        bool withNil = false;
        for (const QVariant& element : elements) {
            // SQL's IN does not find NULL, so nil is taken out of the list and tested separately.
            // The list {1, nil} becomes x IN (?) OR x IS NULL.
            if (isNilValue(element)) {
                withNil = true;
                continue;
            }
            QVariant value;
            bool impossible = false;
            // One element of an unsuitable type makes the whole list untranslatable. An impossible
            // element is merely skipped, as it could not match a row anyway.
            if (!constantFor(operand, element, &value, &impossible))
                return false;
            if (!impossible)
                bound << value;
        }
        QStringList alternatives;
        if (!bound.isEmpty()) {
            // The JSON form is used only without folding, because its elements do not pass through
            // cv_fold. A list of 200 values still gets 200 marks; with 201 there is a single
            // parameter.
            if (bound.size() > LargeListSize && !opts) {
                QJsonArray array;
                for (const QVariant& value : bound)
                    array.append(QJsonValue::fromVariant(value));
                alternatives << x + QStringLiteral(" IN (SELECT value FROM json_each(?))");
                out->bindings << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
            } else {
                QStringList marks;
                for (qsizetype i = 0; i < bound.size(); ++i)
                    marks << folded(QStringLiteral("?"));
                alternatives << folded(x) + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
                out->bindings += bound;
            }
        }
        // With both alternatives x stands twice in the text, so its bindings are needed a second
        // time. With nil alone it stands once, and the copy made at the start is enough.
        if (withNil) {
            alternatives << x + QStringLiteral(" IS NULL");
            if (!bound.isEmpty())
                out->bindings += operand.bindings;
        }
        out->text = alternatives.isEmpty() ? QStringLiteral("0") : alternatives.join(QStringLiteral(" OR "));
        return true;
    }
    case Op::Between: {
        if (operand.kind == ValueKind::ObjectKey)
            return false;
        // Both ends belong to the range. A constant that is not a list comes back empty and fails
        // the size test.
        const QVariantList bounds = constantList(constant);
        if (bounds.size() != 2)
            return false;
        if (isNilValue(bounds[0]) || isNilValue(bounds[1])) {
            out->text = QStringLiteral("0");
            return true;
        }
        QVariant low;
        QVariant high;
        bool impossible = false;
        if (!constantFor(operand, bounds[0], &low, &impossible) || impossible || !constantFor(operand, bounds[1], &high, &impossible)
            || impossible)
            return false;
        // x appears twice in either form, so its bindings surround the lower bound: operand, low,
        // operand, high. The first set is already in out.
        if (stringValued) {
            const QString o = optionText(opts);
            out->text = QStringLiteral("cv_compare(") + x + QStringLiteral(", ?, ") + o + QStringLiteral(") >= 0 AND cv_compare(") + x
                        + QStringLiteral(", ?, ") + o + QStringLiteral(") <= 0");
            out->bindings << low;
            out->bindings += operand.bindings;
            out->bindings << high;
        } else {
            out->text = x + QStringLiteral(" >= ? AND ") + x + QStringLiteral(" <= ?");
            out->bindings << low;
            out->bindings += operand.bindings;
            out->bindings << high;
        }
        return true;
    }
    }
    return false;
}

// Reduces an expression to a path relative to the current scope, dropping the subquery variable at
// its head. Only the innermost variable is known, through m_variable; naming another one returns
// false, as does a key path that hangs on an operand expression.
bool PredicateSqlTranslator::scopedKeyPath(const ExpressionPtr& expression, QString* keyPath) const
{
    // An empty answer is the scope's object itself.
    if (expression->expressionType() == Expression::Type::EvaluatedObject) {
        keyPath->clear();
        return true;
    }
    if (expression->expressionType() == Expression::Type::Variable) {
        if (m_variable.isEmpty() || expression->variable() != m_variable)
            return false;
        keyPath->clear();
        return true;
    }
    if (expression->expressionType() != Expression::Type::KeyPath || expression->operand())
        return false;
    const QString& path = expression->keyPath();
    if (path.startsWith(QLatin1Char('$'))) {
        // For "$x.name" the dot is at 2, so mid(1, 1) gives "x" to compare with m_variable and
        // mid(3) leaves "name". Without a dot the length -1 takes the whole rest as the variable,
        // and the path becomes empty.
        const qsizetype dot = path.indexOf(QLatin1Char('.'));
        if (m_variable.isEmpty() || path.mid(1, dot < 0 ? -1 : dot - 1) != m_variable)
            return false;
        *keyPath = dot < 0 ? QString() : path.mid(dot + 1);
        return true;
    }
    *keyPath = path;
    return true;
}

// Builds a number from constants, numeric attributes, counts and the four basic operations over
// them. Both sides of an operation are checked by recursion, so one unsuitable leaf, such as a
// string attribute, makes the whole calculation untranslatable.
bool PredicateSqlTranslator::numericOperand(const ExpressionPtr& expression, Operand* out)
{
    out->kind = ValueKind::Number;
    if (expression->expressionType() == Expression::Type::ConstantValue) {
        const QVariant& value = expression->constantValue();
        if (!isNumberValue(value))
            return false;
        out->sql = QStringLiteral("?");
        out->bindings = {value.metaType().id() == QMetaType::Bool ? QVariant(value.toBool() ? 1 : 0) : value};
        return true;
    }
    if (expression->expressionType() == Expression::Type::Function) {
        const QString symbol = Expression::arithmeticSymbol(expression->function());
        // Modulus and powers differ between SQL and the in-memory rules for real numbers: kept in memory.
        if (expression->arguments().size() != 2
            || (symbol != QLatin1String("+") && symbol != QLatin1String("-") && symbol != QLatin1String("*") && symbol != QLatin1String("/")))
            return false;
        Operand left;
        Operand right;
        if (!numericOperand(expression->arguments()[0], &left) || !numericOperand(expression->arguments()[1], &right))
            return false;
        // Division is always real, and by zero nil, in memory as in SQLite.
        const QString leftSql = symbol == QLatin1String("/") ? QStringLiteral("CAST(") + left.sql + QStringLiteral(" AS REAL)") : left.sql;
        // The parentheses keep the tree's grouping when this text becomes part of a larger
        // calculation. Casting the left side is enough to make SQLite divide as reals: 7 / 2 gives
        // 3.5 and not 3. The bindings are joined left before right, as the marks stand in the
        // text.
        out->sql = QLatin1Char('(') + leftSql + QLatin1Char(' ') + symbol + QLatin1Char(' ') + right.sql + QLatin1Char(')');
        out->bindings = left.bindings + right.bindings;
        return true;
    }
    if (expression->expressionType() == Expression::Type::KeyPath && expression->operand()) {
        if (expression->operand()->expressionType() != Expression::Type::Subquery || expression->keyPath() != QLatin1String("@count"))
            return false;
        return subqueryCount(expression->operand(), out);
    }
    QString path;
    if (!scopedKeyPath(expression, &path) || path.isEmpty())
        return false;
    const QStringList components = path.split(QLatin1Char('.'));
    Operand scalar;
    // A path that is found here but is not numeric ends the attempt. Only a path that is not
    // single-valued goes on to collectionPath(), where it must end in "@count".
    if (scalarPath(m_alias, m_scope, components, &scalar)) {
        if (scalar.kind != ValueKind::Attribute || !isNumericAttribute(scalar.attribute))
            return false;
        out->sql = scalar.sql;
        out->bindings = scalar.bindings;
        return true;
    }
    Collection collection;
    Operand count;
    if (!collectionPath(m_alias, m_scope, components, &collection, &count))
        return false;
    out->sql = count.sql;
    out->bindings = count.bindings;
    return true;
}

// Turns a subquery's size into a SELECT COUNT(*) over the members that meet its predicate. The
// predicate takes the ordinary route through translatePredicate(), with the scope moved to the
// member, so its key paths resolve against the member's row.
bool PredicateSqlTranslator::subqueryCount(const ExpressionPtr& subquery, Operand* out)
{
    QString path;
    if (!subquery->subqueryPredicate() || !scopedKeyPath(subquery->operand(), &path) || path.isEmpty())
        return false;
    Collection collection;
    // The element must be the member's own row. A path that goes on through a to-one relationship
    // also gives an object key, but one read from another column or a nested SELECT, with no alias
    // that could serve as the new scope.
    if (!collectionPath(m_alias, m_scope, path.split(QLatin1Char('.')), &collection, nullptr)
        || collection.element.kind != ValueKind::ObjectKey || !collection.element.sql.endsWith(QLatin1String(".Z_PK")))
        return false;
    // The subquery's predicate, with its variable standing for the member's row.
    const QString memberAlias = collection.element.sql.chopped(5);
    // The enclosing predicate goes on using the old scope, so it must be restored whether or not
    // the translation works. That is why the result is kept in translated and tested only
    // afterwards. Holding the saved values in local variables also lets subqueries nest.
    const QString savedAlias = m_alias;
    const EntityDescription* savedScope = m_scope;
    const QString savedVariable = m_variable;
    // ".Z_PK" has five characters, so cutting them from "t1.Z_PK" has left the alias t1.
    m_alias = memberAlias;
    m_scope = collection.element.entity;
    m_variable = subquery->variable();
    Sql condition;
    const bool translated = translatePredicate(*subquery->subqueryPredicate(), &condition);
    m_alias = savedAlias;
    m_scope = savedScope;
    m_variable = savedVariable;
    if (!translated)
        return false;
    out->kind = ValueKind::Number;
    out->sql = QStringLiteral("(SELECT COUNT(*) ") + collection.from + QStringLiteral(" AND (") + condition.text + QStringLiteral("))");
    out->bindings = condition.bindings;
    return true;
}

// Tries the shapes of the left side from special to general: subquery size, arithmetic, count: of
// a collection, the object itself, a single-valued path, a collection's @count, a collection. The
// right side must be constant, so comparing two attributes is left to memory. The special shapes
// come first because scopedKeyPath() refuses functions and paths on an operand, which would end
// the translation.
bool PredicateSqlTranslator::translateComparison(const Predicate& predicate, Sql* out)
{
    using Op = Predicate::Operator;
    ExpressionPtr left = predicate.leftExpression();
    ExpressionPtr right = predicate.rightExpression();
    Op op = predicate.predicateOperatorType();
    // "%@ IN tags" is "tags CONTAINS %@".
    if (op == Op::In && left->expressionType() == Expression::Type::ConstantValue
        && right->expressionType() == Expression::Type::KeyPath && !right->operand()) {
        std::swap(left, right);
        op = Op::Contains;
    }
    QVariant constant;
    if (!constantValueOf(right, &constant))
        return false;

    const QString alias = m_alias;
    // SUBQUERY(to-many, $x, predicate).@count and count:(SUBQUERY(...))
    {
        ExpressionPtr subquery;
        if (left->expressionType() == Expression::Type::KeyPath && left->operand()
            && left->operand()->expressionType() == Expression::Type::Subquery && left->keyPath() == QLatin1String("@count"))
            subquery = left->operand();
        else if (left->expressionType() == Expression::Type::Function && left->function() == QLatin1String("count:")
                 && left->arguments().size() == 1 && left->arguments().first()->expressionType() == Expression::Type::Subquery)
            subquery = left->arguments().first();
        if (subquery) {
            Operand count;
            return subqueryCount(subquery, &count) && compareOperand(count, op, predicate.options(), constant, out);
        }
    }
    // Arithmetic over numeric attributes.
    if (left->expressionType() == Expression::Type::Function && !Expression::arithmeticSymbol(left->function()).isEmpty()) {
        Operand value;
        return numericOperand(left, &value) && compareOperand(value, op, predicate.options(), constant, out);
    }
    // count:(to-many [INTERSECT constant set])
    if (left->expressionType() == Expression::Type::Function && left->function() == QLatin1String("count:")
        && left->arguments().size() == 1) {
        ExpressionPtr argument = left->arguments().first();
        QVariant members;
        bool intersect = false;
        // An INTERSECT with a constant set counts only the members in that set, by adding a
        // membership test to the count. For a set of two saved objects from this store the added
        // condition is Z_PK IN (?, ?). The constant set has to be on the right of INTERSECT.
        if (argument->expressionType() == Expression::Type::IntersectSet) {
            if (!constantValueOf(argument->rightExpression(), &members))
                return false;
            argument = argument->leftExpression();
            intersect = true;
        }
        QString argumentPath;
        if (!scopedKeyPath(argument, &argumentPath))
            return false;
        Collection collection;
        if (!collectionPath(alias, m_scope, argumentPath.split(QLatin1Char('.')), &collection, nullptr)
            || collection.element.kind != ValueKind::ObjectKey)
            return false;
        Operand count;
        count.kind = ValueKind::Number;
        QString condition;
        QVariantList bindings;
        if (intersect) {
            Sql membership;
            if (!compareOperand(collection.element, Op::In, 0, members.metaType().id() == QMetaType::QVariantList ? members : QVariant(constantList(members)), &membership))
                return false;
            condition = QStringLiteral(" AND (") + membership.text + QLatin1Char(')');
            bindings = membership.bindings;
        }
        // The membership bindings travel as the count's own, so compareOperand() places them
        // before the compared constant, matching the text.
        count.sql = QStringLiteral("(SELECT COUNT(*) ") + collection.from + condition + QLatin1Char(')');
        count.bindings = bindings;
        return compareOperand(count, op, predicate.options(), constant, out);
    }

    QString leftPath;
    if (left->expressionType() != Expression::Type::EvaluatedObject && !scopedKeyPath(left, &leftPath))
        return false;
    // An empty path or the word self means the row's object, compared by its primary key. Inside a
    // subquery, alias and m_scope refer to the member, so the member is what gets compared.
    if (leftPath.isEmpty() || leftPath.compare(QLatin1String("self"), Qt::CaseInsensitive) == 0) {
        Operand self;
        self.sql = alias + QStringLiteral(".Z_PK");
        self.kind = ValueKind::ObjectKey;
        self.entity = m_scope;
        return compareOperand(self, op, predicate.options(), constant, out);
    }
    const QStringList components = leftPath.split(QLatin1Char('.'));

    Operand scalar;
    if (scalarPath(alias, m_scope, components, &scalar)) {
        if (!compareOperand(scalar, op, predicate.options(), constant, out))
            return false;
        // ANY or ALL of a to-one path asks of its one value as of a list holding it, and of an empty list
        // when the value is missing: ANY then matches nothing and ALL everything, as in memory.
        const Predicate::Modifier modifier = predicate.comparisonPredicateModifier();
        if (modifier == Predicate::Modifier::Direct)
            return true;
        // The path's expression is repeated in front of the comparison, so its bindings are put in
        // front as well. With ANY and equality the text reads (x IS NOT NULL AND (x = ?)).
        out->text = QLatin1Char('(') + scalar.sql +
                    (modifier == Predicate::Modifier::Any ? QStringLiteral(" IS NOT NULL AND (") : QStringLiteral(" IS NULL OR (")) +
                    out->text + QStringLiteral("))");
        out->bindings = scalar.bindings + out->bindings;
        return true;
    }
    Operand count;
    Collection collection;
    // The count mode is tried first and fails for a path without "@count"; the second call then
    // handles the path as a collection of elements.
    if (collectionPath(alias, m_scope, components, &collection, &count))
        return compareOperand(count, op, predicate.options(), constant, out);
    if (!collectionPath(alias, m_scope, components, &collection, nullptr))
        return false;
    Predicate::Modifier modifier = predicate.comparisonPredicateModifier();
    Op elementOp = op;
    // Without a modifier, a collection is asked as if ANY were given. CONTAINS becomes equality
    // with an element, while IN stays in memory. With an explicit modifier the operator is kept
    // and applied to each element.
    if (modifier == Predicate::Modifier::Direct) {
        if (op == Op::Contains)
            elementOp = Op::EqualTo; // the list contains an element equal to the constant
        else if (op == Op::In)
            return false;
        modifier = Predicate::Modifier::Any;
    }
    Sql element;
    if (!compareOperand(collection.element, elementOp, predicate.options(), constant, &element))
        return false;
    // ALL is expressed as the absence of a counterexample, so an empty collection satisfies it.
    // COALESCE makes an unknown comparison count as a failure: for the values 3 and NULL under ALL
    // > 2, the NULL gives 0, NOT turns it into 1, a counterexample exists and the answer is false.
    if (modifier == Predicate::Modifier::Any) {
        out->text = QStringLiteral("EXISTS (SELECT 1 ") + collection.from + QStringLiteral(" AND (") + element.text + QStringLiteral("))");
    } else {
        out->text = QStringLiteral("NOT EXISTS (SELECT 1 ") + collection.from + QStringLiteral(" AND NOT COALESCE((") + element.text
                    + QStringLiteral("), 0))");
    }
    out->bindings = element.bindings;
    return true;
}

// One descriptor that SQL cannot handle makes the whole order untranslatable, because sorting by
// the others alone would give a different order. *orderBy is written only on success. The columns
// are taken from t0, so the query that uses this text has to give its main row that alias.
bool PredicateSqlTranslator::translateSort(const QList<SortDescriptor>& descriptors, QString* orderBy) const
{
    QStringList parts;
    for (const SortDescriptor& descriptor : descriptors) {
        const AttributeDescription* attribute = m_entity->attributeNamed(descriptor.key());
        if (!attribute || attribute->isTransient())
            return false;
        const AttributeType type = attribute->attributeType();
        if (type == AttributeType::Transformable || type == AttributeType::Binary)
            return false;
        QString collation;
        // Only strings need a collation; other types are sorted as they are stored. The two cv_
        // collations are not built into SQLite and have to be defined on the connection. Selectors
        // other than these two are refused.
        if (descriptor.selector() == QLatin1String("compare:")) {
            if (type == AttributeType::String)
                collation = QStringLiteral(" COLLATE cv_compare");
        } else if (descriptor.selector() == QLatin1String("caseInsensitiveCompare:")) {
            if (type == AttributeType::String)
                collation = QStringLiteral(" COLLATE cv_nocase");
        } else {
            return false;
        }
        parts << QStringLiteral("t0.") + SqlSchema::quote(m_schema.columnFor(m_entity, descriptor.key())) + collation
                     + (descriptor.ascending() ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    // The primary key breaks ties, so rows with equal sort values come back in a fixed order. It
    // also keeps the text from being empty when there are no descriptors.
    parts << QStringLiteral("t0.Z_PK");
    *orderBy = parts.join(QStringLiteral(", "));
    return true;
}

} // namespace platform
