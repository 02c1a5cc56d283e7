#include "platform/store/ManagedObjectID.h"

#include "platform/store/EntityDescription.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<quint64> nextTemporary{1};
}

ManagedObjectID ManagedObjectID::permanent(const EntityDescription* entity, const QString& storeIdentifier,
                                           qint64 primaryKey)
{
    ManagedObjectID id;
    id.m_entity = entity;
    // Most IDs are made from their context's or store's one identifier: its upper-case form is made once
    // per thread and shared, rather than a new string for every ID.
    thread_local QString lastGiven;
    thread_local QString lastUpper;
    if (storeIdentifier.constData() != lastGiven.constData() || storeIdentifier.size() != lastGiven.size()) {
        lastGiven = storeIdentifier;
        lastUpper = storeIdentifier.toUpper();
    }
    id.m_store = lastUpper;
    id.m_primaryKey = primaryKey;
    return id;
}

ManagedObjectID ManagedObjectID::temporary(const EntityDescription* entity)
{
    ManagedObjectID id;
    id.m_entity = entity;
    id.m_temporary = nextTemporary.fetch_add(1);
    return id;
}

ManagedObjectID ManagedObjectID::temporary(const EntityDescription* entity, quint64 number)
{
    ManagedObjectID id;
    id.m_entity = entity;
    id.m_temporary = number;
    return id;
}

QUrl ManagedObjectID::URIRepresentation() const
{
    if (isNull())
        return {};
    QUrl url;
    url.setScheme(UriScheme);
    if (isTemporaryID()) {
        url.setHost(QString());
        url.setPath(QLatin1Char('/') + m_entity->name() + QStringLiteral("/t") + QString::number(m_temporary));
    } else {
        url.setHost(m_store.toLower());
        url.setPath(QLatin1Char('/') + m_entity->name() + QStringLiteral("/p") + QString::number(m_primaryKey));
    }
    return url;
}

bool ManagedObjectID::parseURI(const QUrl& uri, QString* storeIdentifier, QString* entityName, qint64* primaryKey)
{
    if (!uri.isValid() || uri.scheme() != UriScheme || uri.host().isEmpty() || uri.hasQuery() || uri.hasFragment())
        return false;
    const QStringList parts = uri.path().split(QLatin1Char('/'));
    if (parts.size() != 3 || !parts[0].isEmpty() || parts[1].isEmpty() || !parts[2].startsWith(QLatin1Char('p')))
        return false;
    bool ok = false;
    const qint64 key = parts[2].mid(1).toLongLong(&ok);
    if (!ok || key <= 0)
        return false;
    *storeIdentifier = uri.host().toUpper();
    *entityName = parts[1];
    *primaryKey = key;
    return true;
}

bool ManagedObjectID::operator==(const ManagedObjectID& other) const
{
    if (isNull() || other.isNull())
        return isNull() && other.isNull();
    if (isTemporaryID() || other.isTemporaryID())
        return m_temporary == other.m_temporary && isTemporaryID() == other.isTemporaryID();
    if (m_primaryKey != other.m_primaryKey)
        return false;
    // IDs of one store share its identifier's string, so most are told equal without comparing it.
    const bool sameString = m_store.constData() == other.m_store.constData() && m_store.size() == other.m_store.size();
    if (!sameString && m_store != other.m_store)
        return false;
    const EntityDescription* root = m_entity->rootEntity();
    const EntityDescription* otherRoot = other.m_entity->rootEntity();
    return root == otherRoot || root->name() == otherRoot->name();
}

size_t qHash(const ManagedObjectID& id, size_t seed)
{
    if (id.isTemporaryID())
        return ::qHash(id.temporaryNumber(), seed) ^ 0x5bd1e995u;
    // Keys are unique within a store and a context has one store, so the key alone spreads well.
    return ::qHash(id.primaryKey(), seed);
}

} // namespace platform
