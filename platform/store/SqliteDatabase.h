#pragma once

#include "platform/core/Error.h"
#include "platform/store/SqliteStatement.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <memory>

struct sqlite3;

namespace platform {

// One SQLite connection with a cache of prepared statements. Not thread-safe: its owner serialises access.
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // QueryOnly reads like ReadOnly but keeps a writable handle where the file allows it, so that the
    // last connection to close can still fold a write-ahead log back into the file.
    enum class OpenMode { ReadOnly, QueryOnly, ReadWrite, Create };
    bool open(const QString& path, OpenMode mode, Error* error = nullptr);
    // Leaves a single file behind when this is the last connection: a write-ahead log is checkpointed and
    // removed by switching back to the rollback journal (which fails harmlessly while others have it open).
    void close();
    // Closes without folding the log into the file or switching the journal: the file and its log stay
    // byte for byte as they are (for a damaged file, which nothing may write to).
    void closeLeavingFilesAsTheyAre();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }
    bool isReadOnly() const { return m_readOnly || m_queryOnly; }

    bool exec(const QString& sql, Error* error = nullptr);
    SqliteStatement prepare(const QString& sql, Error* error = nullptr);
    // A statement kept for reuse: reset and with its bindings cleared; valid until the connection closes.
    SqliteStatement* cached(const QString& sql, Error* error = nullptr);

    // "PRAGMA name = value" for names and values made of letters, digits, '_' and '-'; anything else is
    // refused, since pragmas cannot take bound parameters.
    bool setPragma(const QString& name, const QString& value, Error* error = nullptr);
    QVariant pragma(const QString& name);

    // Damage a statement of this connection met in the file (SQLITE_CORRUPT, SQLITE_NOTADB): set from the
    // first such answer until the connection closes. The handler hears of the first finding, on the thread
    // that met it, and is kept for the connections this object opens later.
    bool isDamaged() const { return m_damage && m_damage->found(); }
    QString damageReason() const { return m_damage ? m_damage->reason() : QString(); }
    void setDamageHandler(std::function<void(const QString& reason)> handler);

    // Whether the write-ahead log beside the file is still the one this connection writes into: a log
    // removed (or replaced) from outside while the file is open takes every later commit with it when the
    // process ends. True when the connection keeps no log.
    bool logIsIntact() const;
    // Notes which file the log is, once one exists (after the first commit into it); kept until closed.
    void noteLogIdentity();

    bool tableExists(const QString& table);
    qint64 lastInsertRowId() const;
    int changes() const;
    QString errorMessage() const;
    Error lastError(qint64 code, const QString& description) const;

    // Copies the open database to path with the online backup API (consistent even while others write);
    // the copy is a single file in rollback-journal mode.
    bool backupTo(const QString& path, Error* error = nullptr);
    // The same for a file that is not open: source is read as it is (a log left with pages is read
    // through, never folded into it) and left byte for byte as it was.
    static bool backupFile(const QString& source, const QString& path, Error* error = nullptr);

    // Checks that path holds an SQLite database whose header is sound and whose size fits it (a file
    // with a write-ahead log that still holds pages is measured by SQLite as it replays the log). Full
    // adds SQLite's quick integrity check, which reads every page: worth it after an unclean shutdown,
    // not at every open. Writes nothing, except that replaying a log left behind folds it into the file.
    enum class Check { Header, Full };
    static bool checkFile(const QString& path, Check check, Error* error = nullptr);

    // The size of the write-ahead log beside path (0 when there is none).
    static qint64 logSize(const QString& path);

private:
    void removeStaleLog();
    sqlite3* m_db = nullptr;
    std::shared_ptr<SqliteDamage> m_damage;
    std::function<void(const QString&)> m_damageHandler;
    // Device and inode of the log while the connection keeps one.
    quint64 m_logDevice = 0;
    quint64 m_logInode = 0;
    QString m_path;
    bool m_readOnly = false;
    bool m_queryOnly = false;
    QHash<QString, std::shared_ptr<SqliteStatement>> m_cache;
};

} // namespace platform
