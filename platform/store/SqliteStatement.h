#pragma once

#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// What a connection's statements found of damage in its file: SQLite answers SQLITE_CORRUPT or SQLITE_NOTADB
// when a page it reads is not what the file's structure says it must be. The first finding is told to the
// handler (on the thread that met it); the flag stays set for as long as the connection is open.
class SqliteDamage {
public:
    static bool isDamageCode(int rc);
    bool found() const { return m_found.load(); }
    QString reason() const;
    // The result code of a call on db; damage is noted (once) with SQLite's message.
    void note(int rc, sqlite3* db);
    void noteReason(const QString& reason);
    void setHandler(std::function<void(const QString& reason)> handler);

private:
    std::atomic<bool> m_found{false};
    mutable std::mutex m_mutex;
    QString m_reason;
    std::function<void(const QString&)> m_handler;
};

// One prepared statement. Values are always bound, never spliced into the text. Dates are kept as seconds
// since 1970 (a real number), booleans as 0 and 1.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement, std::shared_ptr<SqliteDamage> damage = nullptr);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return m_statement != nullptr; }
    sqlite3_stmt* handle() const { return m_statement; }

    // 1-based, as SQLite numbers parameters.
    void bind(int index, const QVariant& value);
    void bindNull(int index);
    void bindInt64(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString& value);
    void bindBlob(int index, const QByteArray& value);
    void bindAll(const QVariantList& values);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Steps to the end; answers true on SQLITE_DONE.
    bool execute();
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The column as the SQLite value it holds (integer, real, text, blob or null).
    QVariant value(int column) const;

    QString errorMessage() const;

    static double secondsFromDate(const QDateTime& date);
    static QDateTime dateFromSeconds(double seconds);

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    std::shared_ptr<SqliteDamage> m_damage;
};

} // namespace platform
