/*
 * Wraps a prepared SQLite statement and keeps the record of file damage that a connection shares
 * with its statements. Values are bound, step() moves through the rows, and the column readers
 * copy out the current one; reset() makes the statement ready for new values. A step that ends in
 * an error passes its code to the damage record, which keeps the first corruption finding and
 * tells the handler once. The statement owns its handle but only borrows the connection.
 */
#include "platform/store/SqliteStatement.h"

#include <QDateTime>

#include <cmath>
#include <sqlite3.h>

namespace platform {

bool SqliteDamage::isDamageCode(int rc)
{
    // Extended codes keep the primary code in the low byte: 267 is 256 + 11, and 267 & 0xff gives
    // 11, SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString SqliteDamage::reason() const
{
    std::lock_guard lock(m_mutex);
    return m_reason;
}

void SqliteDamage::note(int rc, sqlite3* db)
{
    if (!isDamageCode(rc))
        return;
    noteReason(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
}

void SqliteDamage::noteReason(const QString& reason)
{
    std::function<void(const QString&)> handler;
    {
        std::lock_guard lock(m_mutex);
        // The flag is raised under the lock, so a thread that sees found() true and asks for
        // reason() waits until the text is stored.
        if (m_found.exchange(true))
            return;
        m_reason = reason;
        handler = m_handler;
    }
    // Called outside the lock, since a handler that asks for reason() would otherwise deadlock on
    // the mutex.
    if (handler)
        handler(reason);
}

void SqliteDamage::setHandler(std::function<void(const QString&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* statement, std::shared_ptr<SqliteDamage> damage)
    : m_db(db)
    , m_statement(statement)
    , m_damage(std::move(damage))
{
}

SqliteStatement::~SqliteStatement()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db)
    , m_statement(other.m_statement)
    , m_damage(std::move(other.m_damage))
{
    // Leaves the source invalid, so that the handle is finalized once.
    other.m_statement = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        if (m_statement)
            sqlite3_finalize(m_statement);
        m_db = other.m_db;
        m_statement = other.m_statement;
        m_damage = std::move(other.m_damage);
        other.m_statement = nullptr;
    }
    return *this;
}

double SqliteStatement::secondsFromDate(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime SqliteStatement::dateFromSeconds(double seconds)
{
    // Rounds because the product can fall just short: 1000.9999 becomes 1001 ms, where truncation
    // would lose one.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

void SqliteStatement::bind(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        bindInt64(index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        bindInt64(index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        bindDouble(index, value.toDouble());
        break;
    case QMetaType::QDateTime:
        bindDouble(index, secondsFromDate(value.toDateTime()));
        break;
    case QMetaType::QByteArray:
        bindBlob(index, value.toByteArray());
        break;
    default:
        bindText(index, value.toString());
        break;
    }
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
}

void SqliteStatement::bindInt64(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

void SqliteStatement::bindDouble(int index, double value)
{
    sqlite3_bind_double(m_statement, index, value);
}

void SqliteStatement::bindText(int index, const QString& value)
{
    // SQLite copies the text (SQLITE_TRANSIENT), so the temporary UTF-8 buffer may go.
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindBlob(int index, const QByteArray& value)
{
    // An empty array binds a zero-length blob, not NULL, because constData() is not null even
    // then.
    sqlite3_bind_blob(m_statement, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindAll(const QVariantList& values)
{
    // Values count from 0, parameters from 1. Parameters beyond the end of the list keep what they
    // had.
    for (qsizetype i = 0; i < values.size(); ++i)
        bind(int(i + 1), values.at(i));
}

int SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (m_damage && rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_damage->note(rc, m_db);
    return rc;
}

bool SqliteStatement::execute()
{
    int rc;
    while ((rc = step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE;
}

void SqliteStatement::reset()
{
    // SQLite refuses to bind on a statement that has been stepped and not reset, and the reset
    // alone keeps old bindings, so both calls are needed.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString SqliteStatement::text(int column) const
{
    // The text call comes first: it converts the value to UTF-8, and the byte count then matches
    // that form. NULL gives a null pointer and size 0, hence an empty string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return QString::fromUtf8(data, size);
}

QByteArray SqliteStatement::blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return QByteArray(data, size);
}

QVariant SqliteStatement::value(int column) const
{
    // The type is read before any conversion, after which SQLite no longer defines it. Booleans
    // come back as integers and dates as real seconds, since the column does not record what was
    // bound.
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(int64(column));
    case SQLITE_FLOAT:
        return real(column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB:
        return blob(column);
    default:
        return {};
    }
}

QString SqliteStatement::errorMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

} // namespace platform
