#pragma once

#include "platform/store/ManagedObjectModel.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

// Where the rows of a model live: one table per root entity (single-table inheritance, with an entity
// column), a column per stored attribute and per to-one kept as a foreign key, and a join table per
// many-to-many (or ordered, or inverse-less to-many) relationship. Sibling sub-entities that declare a
// property of the same name get distinct columns.
class SqlSchema {
public:
    enum class RelationshipKind {
        ForeignKey,        // this side's root table holds the destination's primary key
        InverseForeignKey, // the destination's root table holds this object's primary key
        Join,              // join table, this side in Z_SRC
        InverseJoin,       // join table, this side in Z_DST
    };
    struct RelationshipStorage {
        RelationshipKind kind = RelationshipKind::ForeignKey;
        QString table;   // table with the key column, or the join table
        QString column;  // the key column (foreign-key kinds)
        bool ordered = false; // join table keeps Z_ORDER for this side
    };
    struct EntityTable {
        QString table;
        // For each property index of the entity: its column in the root table, or empty.
        std::vector<QString> columns;
        // Column positions in selectColumns() order for each property index (-1: none).
        std::vector<int> selectIndex;
    };

    explicit SqlSchema(const ManagedObjectModel& model);

    static QString quote(const QString& identifier);
    static QString tableNameForRoot(const EntityDescription* root);

    const QString& tableForEntity(const EntityDescription* entity) const;
    // Column of a stored attribute or foreign-key to-one of the entity; empty when it has none.
    QString columnFor(const EntityDescription* entity, int propertyIndex) const;
    QString columnFor(const EntityDescription* entity, const QString& property) const;
    const EntityTable& entityTable(const EntityDescription* entity) const;
    const RelationshipStorage& storageFor(const RelationshipDescription* relationship) const;

    // Every column of a root table after Z_PK, Z_ENT, Z_OPT, in select order.
    const QStringList& selectColumns(const EntityDescription* root) const;
    // "t.Z_PK, t.Z_ENT, t.Z_OPT, t."ZA", ..." for the root of entity.
    QString selectList(const EntityDescription* root, const QString& alias) const;

    // CREATE TABLE and CREATE INDEX statements for a new store.
    QStringList createStatements() const;
    QStringList tableNames() const;

private:
    const ManagedObjectModel& m_model;
    QHash<const EntityDescription*, EntityTable> m_entityTables;
    QHash<const EntityDescription*, QStringList> m_rootColumns;
    QHash<const EntityDescription*, QStringList> m_rootColumnTypes;
    QHash<const EntityDescription*, QStringList> m_rootIndexes;
    QHash<const RelationshipDescription*, RelationshipStorage> m_relationships;
    QStringList m_joinTables;
    QHash<QString, bool> m_joinOrdered;
};

} // namespace platform
