/*
 * Maps an object model onto SQLite tables and produces the statements that create them. The
 * constructor does all the planning in three passes that must stay in order: choose how each
 * relationship is stored, give each property its column, then copy the key columns back into the
 * foreign-key relationships. The other methods only read the resulting hashes, which are keyed by
 * description pointers. The model is held by reference, so it has to outlive the schema and stay
 * unchanged.
 */
#include "platform/store/SqlSchema.h"

namespace platform {

namespace {
QString sqlType(const AttributeDescription* attribute)
{
    switch (attribute->attributeType()) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
        return QStringLiteral("INTEGER");
    case AttributeType::Double:
    case AttributeType::Float:
    case AttributeType::Date:
        return QStringLiteral("REAL");
    case AttributeType::String:
        return QStringLiteral("TEXT");
    case AttributeType::Binary:
    case AttributeType::Transformable:
        return QStringLiteral("BLOB");
    case AttributeType::Undefined:
        break;
    }
    // An undefined attribute yields an empty type. SQLite accepts a column without one and stores
    // values in it unconverted.
    return QString();
}

// The side of a relationship pair that owns the shared storage.
bool ownsPair(const RelationshipDescription* relationship)
{
    const RelationshipDescription* inverse = relationship->inverseRelationship();
    if (!inverse)
        return true;
    // When just one side is ordered it must own the pair, because the join table's order is kept
    // for the owner.
    if (relationship->isOrdered() != inverse->isOrdered())
        return relationship->isOrdered();
    const QString mine = relationship->entity()->name() + QLatin1Char('.') + relationship->name();
    const QString theirs = inverse->entity()->name() + QLatin1Char('.') + inverse->name();
    // The names give a tie-break that both sides compute alike, so exactly one of two differently
    // named sides owns the pair. "Author.books" sorts before "Book.authors", so the Author side
    // owns.
    return mine < theirs;
}
} // namespace

// Doubles embedded quotes as SQL requires: a"b becomes "a""b".
QString SqlSchema::quote(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The name is returned unquoted; put it through quote() before placing it in a statement.
QString SqlSchema::tableNameForRoot(const EntityDescription* root)
{
    return QStringLiteral("Z_") + root->name();
}

SqlSchema::SqlSchema(const ManagedObjectModel& model)
    : m_model(model)
{
    // Relationship storage first: it decides which to-ones get a column.
    for (const EntityDescription* entity : model.entities()) {
        for (const auto& [name, relationship] : entity->ownRelationshipsByName().asKeyValueRange()) {
            Q_UNUSED(name);
            if (relationship->isTransient())
                continue;
            const RelationshipDescription* inverse = relationship->inverseRelationship();
            RelationshipStorage storage;
            // The test has to give the same answer from both sides of a pair. Take an ordered
            // to-many Team.players whose inverse Player.team is a to-one: the first half catches
            // it from Team, the second half from Player, and both end up on one join table.
            const bool joinPair = (relationship->isToMany() && (!inverse || inverse->isToMany() || relationship->isOrdered()))
                                  || (inverse && inverse->isToMany() && inverse->isOrdered());
            if (joinPair) {
                const RelationshipDescription* owner = ownsPair(relationship) ? relationship : inverse;
                // Named after the owner, so both sides arrive at the same table, for example
                // Z_J_Team_players.
                storage.table = QStringLiteral("Z_J_") + owner->entity()->name() + QLatin1Char('_') + owner->name();
                storage.kind = owner == relationship ? RelationshipKind::Join : RelationshipKind::InverseJoin;
                storage.ordered = owner->isOrdered() && owner == relationship;
                // Both sides of the pair come through here; listing the table only for the owner
                // keeps it from being created twice.
                if (owner == relationship) {
                    m_joinTables << storage.table;
                    m_joinOrdered.insert(storage.table, owner->isOrdered());
                }
            } else if (!relationship->isToMany()) {
                // In a one-to-one pair only the owner gets a column; the other side finds its
                // partner by searching that column.
                if (inverse && !inverse->isToMany() && !ownsPair(relationship)) {
                    storage.kind = RelationshipKind::InverseForeignKey;
                } else {
                    storage.kind = RelationshipKind::ForeignKey;
                }
            } else {
                // A to-many gets here only with an unordered link to a to-one inverse, so the
                // inverse is never null for this kind. The last pass relies on that.
                storage.kind = RelationshipKind::InverseForeignKey;
            }
            m_relationships.insert(relationship, storage);
        }
    }

    for (const EntityDescription* entity : model.entities()) {
        const EntityDescription* root = entity->rootEntity();
        if (entity != root)
            continue;
        QStringList& columns = m_rootColumns[root];
        QStringList& types = m_rootColumnTypes[root];
        QStringList& indexes = m_rootIndexes[root];
        QHash<QString, int> declared;
        const auto tree = root->selfAndAllSubentities();
        // Columns in tree order, so a parent's properties come before its children's.
        for (const EntityDescription* member : tree) {
            EntityTable& table = m_entityTables[member];
            table.table = tableNameForRoot(root);
            table.columns.resize(size_t(member->propertyCount()));
            for (int i = 0; i < member->propertyCount(); ++i) {
                const PropertyDescription* property = member->properties()[size_t(i)];
                if (property->entity() != member) {
                    // An inherited property reuses the column its parent was given, at the same
                    // index, so inherited properties must keep their parent's positions. The
                    // parent was handled earlier in the tree, so this lookup inserts nothing and
                    // the table reference stays valid.
                    table.columns[size_t(i)] = m_entityTables[member->superentity()].columns[size_t(i)];
                    continue;
                }
                // Skipped properties keep an empty column name, which is how later code recognises
                // that nothing is stored in this table for them.
                if (property->isTransient())
                    continue;
                QString type;
                if (property->isAttribute()) {
                    type = sqlType(static_cast<const AttributeDescription*>(property));
                } else {
                    const auto* relationship = static_cast<const RelationshipDescription*>(property);
                    if (m_relationships.value(relationship).kind != RelationshipKind::ForeignKey)
                        continue;
                    type = QStringLiteral("INTEGER");
                }
                QString column = QStringLiteral("Z") + property->name();
                // SQLite ignores case in column names, so the check does too. If siblings Cat and
                // Dog both declare weight and Cat comes first, Cat gets Zweight and Dog gets
                // ZDog_weight.
                if (declared.contains(column.toLower()))
                    column = QStringLiteral("Z") + member->name() + QLatin1Char('_') + property->name();
                declared.insert(column.toLower(), 1);
                columns << column;
                types << type;
                table.columns[size_t(i)] = column;
                // Foreign keys are indexed even if the model doesn't ask for it, since the inverse
                // side looks up rows by this column.
                if (property->isIndexed() || property->isRelationship())
                    indexes << column;
            }
        }
        for (const EntityDescription* member : tree) {
            EntityTable& table = m_entityTables[member];
            table.selectIndex.assign(table.columns.size(), -1);
            for (size_t i = 0; i < table.columns.size(); ++i) {
                if (!table.columns[i].isEmpty())
                    table.selectIndex[i] = int(columns.indexOf(table.columns[i])) + 3;
            }
        }
    }

    // The key column of a foreign-key pair, seen from either side.
    for (auto it = m_relationships.begin(); it != m_relationships.end(); ++it) {
        const RelationshipDescription* relationship = it.key();
        RelationshipStorage& storage = it.value();
        if (storage.kind == RelationshipKind::ForeignKey) {
            storage.table = tableNameForRoot(relationship->entity()->rootEntity());
            storage.column = columnFor(relationship->entity(), relationship->name());
        } else if (storage.kind == RelationshipKind::InverseForeignKey) {
            const RelationshipDescription* inverse = relationship->inverseRelationship();
            storage.table = tableNameForRoot(inverse->entity()->rootEntity());
            storage.column = columnFor(inverse->entity(), inverse->name());
        }
    }
}

// The entity must belong to the model given to the constructor; the lookup result is dereferenced
// without a check.
const QString& SqlSchema::tableForEntity(const EntityDescription* entity) const
{
    return m_entityTables.find(entity)->table;
}

QString SqlSchema::columnFor(const EntityDescription* entity, int propertyIndex) const
{
    auto it = m_entityTables.find(entity);
    // An unknown entity or an index out of range gives an empty name, the same answer as for a
    // property without a column.
    if (it == m_entityTables.end() || propertyIndex < 0 || size_t(propertyIndex) >= it->columns.size())
        return {};
    return it->columns[size_t(propertyIndex)];
}

QString SqlSchema::columnFor(const EntityDescription* entity, const QString& property) const
{
    return columnFor(entity, entity->indexOfProperty(property));
}

const SqlSchema::EntityTable& SqlSchema::entityTable(const EntityDescription* entity) const
{
    return *m_entityTables.find(entity);
}

// Transient relationships have no entry, so callers must rule them out first.
const SqlSchema::RelationshipStorage& SqlSchema::storageFor(const RelationshipDescription* relationship) const
{
    return *m_relationships.find(relationship);
}

// Takes root entities only; sub-entities have no column list of their own.
const QStringList& SqlSchema::selectColumns(const EntityDescription* root) const
{
    return *m_rootColumns.find(root);
}

// The alias goes into the SQL as given, while column names are quoted. The list covers the whole
// tree, so a row also carries the columns of entities other than its own.
QString SqlSchema::selectList(const EntityDescription* root, const QString& alias) const
{
    QString list = alias + QStringLiteral(".Z_PK, ") + alias + QStringLiteral(".Z_ENT, ") + alias + QStringLiteral(".Z_OPT");
    for (const QString& column : selectColumns(root))
        list += QStringLiteral(", ") + alias + QLatin1Char('.') + quote(column);
    return list;
}

QStringList SqlSchema::createStatements() const
{
    QStringList statements;
    for (const EntityDescription* entity : m_model.entities()) {
        if (entity->superentity())
            continue;
        const QString table = tableNameForRoot(entity);
        QString sql = QStringLiteral("CREATE TABLE ") + quote(table)
                      + QStringLiteral(" (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER NOT NULL, Z_OPT INTEGER NOT NULL");
        // On a const QHash, operator[] returns a copy and inserts nothing; the const references
        // keep the copies alive. Both lists were filled together, so index i names a column and
        // its type.
        const QStringList& columns = m_rootColumns[entity];
        const QStringList& types = m_rootColumnTypes[entity];
        for (qsizetype i = 0; i < columns.size(); ++i)
            sql += QStringLiteral(", ") + quote(columns[i]) + QLatin1Char(' ') + types[i];
        sql += QLatin1Char(')');
        statements << sql;
        // Rows of a whole entity tree share one table, so this index serves queries that pick rows
        // by entity.
        statements << QStringLiteral("CREATE INDEX ") + quote(table + QStringLiteral("_Z_ENT")) + QStringLiteral(" ON ")
                          + quote(table) + QStringLiteral(" (Z_ENT)");
        for (const QString& column : m_rootIndexes[entity]) {
            statements << QStringLiteral("CREATE INDEX ") + quote(table + QLatin1Char('_') + column) + QStringLiteral(" ON ")
                              + quote(table) + QStringLiteral(" (") + quote(column) + QLatin1Char(')');
        }
    }
    for (const QString& join : m_joinTables) {
        // The primary key admits each source and destination pair once and, without a rowid, keeps
        // rows sorted by source. Z_ORDER may be NULL, so unordered relationships can use the same
        // layout.
        statements << QStringLiteral("CREATE TABLE ") + quote(join)
                          + QStringLiteral(" (Z_SRC INTEGER NOT NULL, Z_DST INTEGER NOT NULL, Z_ORDER INTEGER, "
                                           "PRIMARY KEY (Z_SRC, Z_DST)) WITHOUT ROWID");
        // The primary key only helps lookups by source; this index serves the inverse direction.
        statements << QStringLiteral("CREATE INDEX ") + quote(join + QStringLiteral("_Z_DST")) + QStringLiteral(" ON ")
                          + quote(join) + QStringLiteral(" (Z_DST)");
    }
    return statements;
}

QStringList SqlSchema::tableNames() const
{
    QStringList names;
    for (const EntityDescription* entity : m_model.entities()) {
        if (!entity->superentity())
            names << tableNameForRoot(entity);
    }
    // Root tables come first, then join tables, matching the order in createStatements.
    return names + m_joinTables;
}

} // namespace platform
