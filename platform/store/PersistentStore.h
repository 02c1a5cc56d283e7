#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {

class PersistentStoreCoordinator;

// A store added to a coordinator: one SQLite file. Owned by its coordinator.
class PersistentStore {
public:
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    // The store UUID, made when the store file was created.
    const QString& identifier() const { return m_identifier; }
    const QString& type() const { return m_type; }
    const QString& path() const { return m_path; }
    const QVariantMap& options() const { return m_options; }
    bool isReadOnly() const { return m_readOnly; }
    PersistentStoreCoordinator* persistentStoreCoordinator() const { return m_coordinator; }

private:
    friend class PersistentStoreCoordinator;
    PersistentStore() = default;
    QString m_identifier;
    QString m_type;
    QString m_path;
    QVariantMap m_options;
    bool m_readOnly = false;
    PersistentStoreCoordinator* m_coordinator = nullptr;
};

} // namespace platform
