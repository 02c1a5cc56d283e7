#pragma once

#include "platform/sync/SyncEngine.h"
#include "platform/sync/SyncSession.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace synctest {

inline const QString NoteEntity = QStringLiteral("T.Note");
inline const QString TagEntity = QStringLiteral("T.Tag");

platform::SyncSchema schema();

// A small library of records that syncs as the program's session does: it pushes every record, pulls,
// applies each change (refusing an add of a record it has), accepts, commits. Its records are saved to a
// file after every change, as a library saves after each pulled change.
class Replica {
public:
    Replica(const QString& home, const QString& syncFolder);
    Replica(const QString& home, std::unique_ptr<platform::SyncTransport> transport);

    QMap<QString, QVariantMap> records;

    void put(const QString& identifier, const QString& entity, const QVariantMap& values);
    void remove(const QString& identifier) { records.remove(identifier); save(); }
    QVariantMap value(const QString& identifier) const { return records.value(identifier); }

    struct Result {
        bool ok = false;
        platform::Error error;
        int applied = 0;
        int pushed = 0;
        QList<platform::SyncConflict> conflicts;
        QList<platform::SyncProblem> problems;
    };
    Result sync();

    platform::SyncEngine& engine() { return *m_engine; }
    void save() const;
    void load();
    QString home() const { return m_home; }

private:
    QString m_home;
    std::unique_ptr<platform::SyncEngine> m_engine;
    QMap<QString, QString> m_anchors;
};

// Whether two replicas hold the same records, an empty to-many list counting as none.
bool sameContents(const Replica& a, const Replica& b);

} // namespace synctest
