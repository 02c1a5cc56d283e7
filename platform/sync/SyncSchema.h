#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

// What the engine knows of the records a client syncs: each entity by its sync entity name, with its
// properties, their kinds and value types and a bound on their size. Records read from the sync folder
// are checked against it before anything of them is merged.
struct SyncProperty {
    enum class Kind { Attribute, ToOne, ToMany };
    enum class Type { String, Number, Boolean, Date, Data, Any };

    QString name;
    Kind kind = Kind::Attribute;
    Type type = Type::Any;
    // The largest value taken: characters of a string, bytes of data, members of a relationship.
    qint64 maximumSize = 0;

    static constexpr qint64 DefaultStringLength = 1 << 20;
    static constexpr qint64 DefaultDataLength = qint64(4) << 30;
    static constexpr qint64 DefaultMemberCount = 1 << 20;
};

struct SyncEntity {
    QString name;
    QList<SyncProperty> properties;

    const SyncProperty* property(const QString& propertyName) const;
    void addAttribute(const QString& propertyName, SyncProperty::Type type, qint64 maximumSize = 0);
    void addToOne(const QString& propertyName);
    void addToMany(const QString& propertyName, qint64 maximumCount = 0);
};

class SyncSchema {
public:
    // The key of a record under which it names its sync entity.
    static inline const QString RecordEntityNameKey = QStringLiteral("com.apple.syncservices.RecordEntityName");
    // Record identifiers longer than this are refused.
    static constexpr int MaximumIdentifierLength = 512;

    void addEntity(const SyncEntity& entity);
    const SyncEntity* entity(const QString& name) const;
    QStringList entityNames() const { return m_order; }
    bool isEmpty() const { return m_order.isEmpty(); }

    // Whether text may be a record identifier: not empty, bounded, no control characters.
    static bool isValidIdentifier(const QString& text);

private:
    QHash<QString, SyncEntity> m_entities;
    QStringList m_order;
};

} // namespace platform
