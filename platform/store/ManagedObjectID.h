#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QUrl>

namespace platform {

class EntityDescription;

// The identity of a stored object: its store, entity and primary key. An object inserted and not yet
// saved has a temporary ID (no primary key) until its context saves or obtains permanent IDs; a
// permanent ID never changes for the object's life. IDs are plain values that may cross threads.
//
// URI form: x-corvale-store://<store UUID>/<entity>/p<primary key>; temporary IDs have no store and
// "t<number>" instead of the key. A temporary URI means nothing to another process.
class ManagedObjectID {
public:
    static inline const QString UriScheme = QStringLiteral("x-corvale-store");

    ManagedObjectID() = default;
    static ManagedObjectID permanent(const EntityDescription* entity, const QString& storeIdentifier, qint64 primaryKey);
    static ManagedObjectID temporary(const EntityDescription* entity);
    // The temporary ID with a known number (the one an object was given when it was inserted).
    static ManagedObjectID temporary(const EntityDescription* entity, quint64 number);

    bool isNull() const { return m_entity == nullptr; }
    bool isTemporaryID() const { return m_primaryKey == 0; }
    const EntityDescription* entity() const { return m_entity; }
    const QString& storeIdentifier() const { return m_store; }
    qint64 primaryKey() const { return m_primaryKey; }
    quint64 temporaryNumber() const { return m_temporary; }

    QUrl URIRepresentation() const;
    QString URIRepresentationString() const { return URIRepresentation().toString(); }

    // Parses a permanent URI into its parts; false for anything else.
    static bool parseURI(const QUrl& uri, QString* storeIdentifier, QString* entityName, qint64* primaryKey);

    bool operator==(const ManagedObjectID& other) const;
    bool operator!=(const ManagedObjectID& other) const { return !(*this == other); }

private:
    const EntityDescription* m_entity = nullptr;
    QString m_store;
    qint64 m_primaryKey = 0;
    quint64 m_temporary = 0;
};

size_t qHash(const ManagedObjectID& id, size_t seed = 0);

} // namespace platform

Q_DECLARE_METATYPE(platform::ManagedObjectID)

template <>
struct std::hash<platform::ManagedObjectID> {
    size_t operator()(const platform::ManagedObjectID& id) const { return platform::qHash(id); }
};
