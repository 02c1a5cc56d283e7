#include "tests/platform/sync/SyncReplica.h"

#include "platform/core/PropertyList.h"
#include "platform/sync/LocalSyncFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

using namespace platform;

namespace synctest {

SyncSchema schema()
{
    SyncSchema result;
    SyncEntity note{NoteEntity, {}};
    note.addAttribute(QStringLiteral("identifier"), SyncProperty::Type::String, 512);
    note.addAttribute(QStringLiteral("title"), SyncProperty::Type::String, 1000);
    note.addAttribute(QStringLiteral("count"), SyncProperty::Type::Number);
    note.addAttribute(QStringLiteral("modified"), SyncProperty::Type::Date);
    note.addAttribute(QStringLiteral("fileSyncData"), SyncProperty::Type::Data, 1 << 20);
    note.addToOne(QStringLiteral("folder"));
    note.addToMany(QStringLiteral("tags"), 100);
    result.addEntity(note);
    SyncEntity tag{TagEntity, {}};
    tag.addAttribute(QStringLiteral("identifier"), SyncProperty::Type::String, 512);
    tag.addAttribute(QStringLiteral("name"), SyncProperty::Type::String, 1000);
    result.addEntity(tag);
    return result;
}

namespace {

QMap<QString, QVariantMap> contents(const Replica& replica)
{
    QMap<QString, QVariantMap> result;
    for (auto it = replica.records.constBegin(); it != replica.records.constEnd(); ++it) {
        QVariantMap record = it.value();
        if (record.value(QStringLiteral("tags")).toList().isEmpty())
            record.remove(QStringLiteral("tags"));
        result.insert(it.key(), record);
    }
    return result;
}

} // namespace

bool sameContents(const Replica& a, const Replica& b)
{
    return contents(a) == contents(b);
}

Replica::Replica(const QString& home, const QString& syncFolder)
    : Replica(home, std::make_unique<LocalSyncFolder>(syncFolder))
{
}

Replica::Replica(const QString& home, std::unique_ptr<SyncTransport> transport)
    : m_home(home)
{
    QDir().mkpath(home);
    m_engine = std::make_unique<SyncEngine>(std::move(transport), home + QStringLiteral("/Sync/EngineState"));
    m_engine->registerSchema(schema());
    load();
}

void Replica::put(const QString& identifier, const QString& entity, const QVariantMap& values)
{
    QVariantMap record = records.value(identifier);
    record.insert(SyncSchema::RecordEntityNameKey, entity);
    record.insert(QStringLiteral("identifier"), identifier);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (it.value().isValid())
            record.insert(it.key(), it.value());
        else
            record.remove(it.key());
    }
    records.insert(identifier, record);
    save();
}

void Replica::save() const
{
    QVariantMap file;
    for (auto it = records.constBegin(); it != records.constEnd(); ++it)
        file.insert(it.key(), it.value());
    QVariantMap anchors;
    for (auto it = m_anchors.constBegin(); it != m_anchors.constEnd(); ++it)
        anchors.insert(it.key(), it.value());
    const QVariantMap all{{QStringLiteral("records"), file}, {QStringLiteral("anchors"), anchors}};
    PropertyList::writeToFile(all, m_home + QStringLiteral("/library.plist"), PropertyListFormat::Binary, true);
}

void Replica::load()
{
    records.clear();
    m_anchors.clear();
    const QVariantMap all = PropertyList::fromFile(m_home + QStringLiteral("/library.plist")).toMap();
    const QVariantMap file = all.value(QStringLiteral("records")).toMap();
    for (auto it = file.constBegin(); it != file.constEnd(); ++it)
        records.insert(it.key(), it.value().toMap());
    const QVariantMap anchors = all.value(QStringLiteral("anchors")).toMap();
    for (auto it = anchors.constBegin(); it != anchors.constEnd(); ++it)
        m_anchors.insert(it.key(), it.value().toString());
}

Replica::Result Replica::sync()
{
    Result result;
    const QStringList entities = schema().entityNames();
    std::unique_ptr<SyncSession> session = m_engine->beginSession(entities, m_anchors, &result.error);
    if (!session)
        return result;
    if (session->isSlowSync())
        session->clientDidResetEntityNames(entities);
    session->clientWantsToPushAllRecordsForEntityNames(entities);
    QMap<QString, QString> next;
    const QString anchor = QString::number(QDateTime::currentMSecsSinceEpoch());
    for (const QString& entity : entities) {
        if (!session->shouldPushAllRecordsForEntityName(entity))
            continue;
        for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
            if (it.value().value(SyncSchema::RecordEntityNameKey).toString() == entity)
                session->pushChangesFromRecord(it.value(), it.key());
        }
        next.insert(entity, anchor);
    }
    if (!session->clientFinishedPushingChangesWithNextAnchors(next, &result.error))
        return result;
    result.pushed = session->pushedChangeCount();
    if (!session->prepareToPullChangesForEntityNames(entities, &result.error))
        return result;
    for (const QString& entity : entities) {
        if (!session->shouldPullChangesForEntityName(entity))
            continue;
        auto changes = session->changeEnumeratorForEntityNames({entity});
        SyncChange change;
        while (changes->next(&change)) {
            switch (change.type) {
            case SyncChange::Type::Add:
                if (records.contains(change.recordIdentifier)) {
                    session->clientRefusedChangesForRecordWithIdentifier(change.recordIdentifier);
                    continue;
                }
                records.insert(change.recordIdentifier, change.record);
                save();
                session->clientAcceptedChangesForRecordWithIdentifier(change.recordIdentifier, change.record, {});
                break;
            case SyncChange::Type::Modify:
                if (!records.contains(change.recordIdentifier)) {
                    session->clientLostRecordWithIdentifier(change.recordIdentifier, false);
                    continue;
                }
                records.insert(change.recordIdentifier, change.record);
                save();
                session->clientAcceptedChangesForRecordWithIdentifier(change.recordIdentifier, change.record, {});
                break;
            case SyncChange::Type::Delete:
                if (!records.contains(change.recordIdentifier)) {
                    session->clientLostRecordWithIdentifier(change.recordIdentifier, false);
                    continue;
                }
                records.remove(change.recordIdentifier);
                save();
                break;
            }
            ++result.applied;
        }
    }
    if (!session->clientCommittedAcceptedChangesWithNextAnchors(next, &result.error))
        return result;
    session->finishSyncing();
    m_anchors = next;
    save();
    result.conflicts = session->conflicts();
    result.problems = session->problems();
    result.ok = true;
    return result;
}

} // namespace synctest
