/*
 * Opens, queries, copies and checks SQLite files through one connection object. open() sets up the
 * handle, a fresh damage record and the log bookkeeping; prepare() hands that record to its
 * statements, so damage met while stepping reaches the same handler as damage met in exec() or a
 * backup. Closing drops the cached statements first, then either tries to fold the write-ahead log
 * into the file or leaves both untouched. checkFile() and backupFile() take a path and open
 * short-lived connections of their own.
 */
#include "platform/store/SqliteDatabase.h"

#include "platform/store/StoreError.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>
#include <sys/stat.h>

namespace platform {

namespace {
Error corruptFileError(const QString& path, const QString& reason)
{
    Error error = StoreError::make(StoreError::FileReadCorruptFile,
                                   QStringLiteral("The file \"%1\" couldn't be opened because it isn't in the correct format.")
                                       .arg(QFileInfo(path).fileName()),
                                   reason);
    error.setFilePath(path);
    return error;
}
} // namespace

SqliteDatabase::~SqliteDatabase()
{
    // Destruction takes the folding path of close(), so the owner of a damaged file must call
    // closeLeavingFilesAsTheyAre() first; the destructor then finds no handle and does nothing.
    close();
}

bool SqliteDatabase::open(const QString& path, OpenMode mode, Error* error)
{
    close();
    if (mode == OpenMode::QueryOnly) {
        // A failed writable attempt is not final, so it passes no error; the read-only retry
        // decides the result and reports it.
        if (!open(path, OpenMode::ReadWrite, nullptr))
            return open(path, OpenMode::ReadOnly, error);
        if (!exec(QStringLiteral("PRAGMA query_only = ON"), error)) {
            close();
            return false;
        }
        m_queryOnly = true;
        return true;
    }
    // NOMUTEX drops SQLite's own lock on the connection, which is why calls on it must be
    // serialised by the owner.
    int flags = SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::ReadOnly)
        flags |= SQLITE_OPEN_READONLY;
    else if (mode == OpenMode::ReadWrite)
        flags |= SQLITE_OPEN_READWRITE;
    else
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        Error failure = StoreError::make(StoreError::PersistentStoreOpen,
                                         QStringLiteral("The store could not be opened."),
                                         db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
        failure.setFilePath(path);
        setError(error, failure);
        // SQLite usually returns a handle even when opening fails; it carries the message read
        // above and must still be closed.
        if (db)
            sqlite3_close_v2(db);
        return false;
    }
    // From here on results may carry extended codes in the upper bits, which is why damage is
    // tested on the low byte alone.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 10000);
    m_db = db;
    m_path = path;
    m_readOnly = mode == OpenMode::ReadOnly;
    m_queryOnly = false;
    // Each connection gets a new record, so damage found in an earlier file does not mark this
    // one.
    m_damage = std::make_shared<SqliteDamage>();
    m_damage->setHandler(m_damageHandler);
    m_logDevice = 0;
    m_logInode = 0;
    return true;
}

void SqliteDatabase::setDamageHandler(std::function<void(const QString&)> handler)
{
    m_damageHandler = std::move(handler);
    if (m_damage)
        m_damage->setHandler(m_damageHandler);
}

void SqliteDatabase::noteLogIdentity()
{
    // Inode 0 means not noted yet. The first identity found is kept, so a log swapped in later
    // cannot pass for the original.
    if (!m_db || m_logInode != 0)
        return;
    struct stat info {};
    if (::stat(QFile::encodeName(m_path + QStringLiteral("-wal")).constData(), &info) == 0) {
        m_logDevice = quint64(info.st_dev);
        m_logInode = quint64(info.st_ino);
    }
}

bool SqliteDatabase::logIsIntact() const
{
    if (!m_db || m_logInode == 0)
        return true;
    struct stat info {};
    if (::stat(QFile::encodeName(m_path + QStringLiteral("-wal")).constData(), &info) != 0)
        return false;
    // The open connection keeps the old inode in use, so a file recreated under the same name gets
    // a different number.
    return quint64(info.st_dev) == m_logDevice && quint64(info.st_ino) == m_logInode;
}

void SqliteDatabase::close()
{
    if (!m_db)
        return;
    // Cached statements are finalized first; an unfinalized one would make sqlite3_close_v2 keep
    // the connection alive in the background. Pointers handed out by cached() dangle from here on.
    m_cache.clear();
    // Switching the journal mode writes to the file, which query_only would forbid.
    if (m_queryOnly)
        sqlite3_exec(m_db, "PRAGMA query_only = OFF", nullptr, nullptr, nullptr);
    const bool mayWrite = !m_readOnly;
    if (mayWrite) {
        // Only succeeds for the last connection; others keep the log until they close in turn.
        sqlite3_exec(m_db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_logDevice = 0;
    m_logInode = 0;
    if (mayWrite)
        removeStaleLog();
}

void SqliteDatabase::closeLeavingFilesAsTheyAre()
{
    if (!m_db)
        return;
    m_cache.clear();
    // By default SQLite checkpoints and deletes the log when the last connection closes. This
    // setting turns that off, so it must come before the close.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_logDevice = 0;
    m_logInode = 0;
}

void SqliteDatabase::removeStaleLog()
{
    // A switch back to the rollback journal made while another connection of this process still had the
    // shared-memory index mapped leaves an empty log and its index behind. Once the header says rollback
    // journal no connection can be using them, so they go.
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray header = file.read(20);
    file.close();
    // Bytes 18 and 19 are the write and read format versions: 1 means rollback journal, 2 means
    // write-ahead log. A file marked 2 keeps its side files.
    if (header.size() < 20 || header.at(18) != 1 || header.at(19) != 1)
        return;
    const QString wal = m_path + QStringLiteral("-wal");
    // A log with any content may hold commits the main file lacks, so it stays. A missing log
    // passes, which lets an orphaned index be removed.
    if (QFileInfo(wal).exists() && QFileInfo(wal).size() != 0)
        return;
    QFile::remove(wal);
    QFile::remove(m_path + QStringLiteral("-shm"));
}

bool SqliteDatabase::exec(const QString& sql, Error* error)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (m_damage && SqliteDamage::isDamageCode(rc))
        m_damage->noteReason(QString::fromUtf8(message ? message : sqlite3_errstr(rc)));
    if (rc != SQLITE_OK) {
        setError(error, StoreError::make(StoreError::PersistentStoreOperation,
                                         QStringLiteral("The store operation failed."),
                                         QString::fromUtf8(message ? message : sqlite3_errstr(rc))));
        sqlite3_free(message);
        return false;
    }
    return true;
}

SqliteStatement SqliteDatabase::prepare(const QString& sql, Error* error)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                      &statement, nullptr);
    if (rc != SQLITE_OK) {
        if (m_damage)
            m_damage->note(rc, m_db);
        setError(error, lastError(StoreError::PersistentStoreOperation, QStringLiteral("The store query failed.")));
        return {};
    }
    return SqliteStatement(m_db, statement, m_damage);
}

// The exact SQL text is the key, and one text has one statement. Asking for the same text again
// while its rows are still being read resets that read, so nested use needs prepare() instead.
SqliteStatement* SqliteDatabase::cached(const QString& sql, Error* error)
{
    auto it = m_cache.find(sql);
    if (it != m_cache.end()) {
        it.value()->reset();
        return it.value().get();
    }
    SqliteStatement statement = prepare(sql, error);
    if (!statement.isValid())
        return nullptr;
    // SqliteStatement can only be moved, while QHash needs values it can copy; the shared pointer
    // provides that and keeps the address stable when the hash grows.
    auto shared = std::make_shared<SqliteStatement>(std::move(statement));
    m_cache.insert(sql, shared);
    return shared.get();
}

bool SqliteDatabase::setPragma(const QString& name, const QString& value, Error* error)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_\\-]+$"));
    if (!safe.match(name).hasMatch() || !safe.match(value).hasMatch()) {
        setError(error, StoreError::make(StoreError::PersistentStoreOpen,
                                         QStringLiteral("The store option is not valid."),
                                         QStringLiteral("The pragma \"%1\" cannot be set to \"%2\".").arg(name, value)));
        return false;
    }
    if (!exec(QStringLiteral("PRAGMA %1 = %2").arg(name, value), error))
        return false;
    // The log may not exist yet at this point. noteLogIdentity() then changes nothing and can be
    // called again after the first commit.
    if (name.compare(QLatin1String("journal_mode"), Qt::CaseInsensitive) == 0
        && value.compare(QLatin1String("WAL"), Qt::CaseInsensitive) == 0)
        noteLogIdentity();
    return true;
}

QVariant SqliteDatabase::pragma(const QString& name)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_]+(=[A-Za-z0-9_]+)?$"));
    if (!safe.match(name).hasMatch())
        return {};
    SqliteStatement statement = prepare(QStringLiteral("PRAGMA ") + name);
    if (!statement.isValid() || statement.step() != SQLITE_ROW)
        return {};
    return statement.value(0);
}

bool SqliteDatabase::tableExists(const QString& table)
{
    SqliteStatement statement = prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"));
    if (!statement.isValid())
        return false;
    statement.bindText(1, table);
    return statement.step() == SQLITE_ROW;
}

qint64 SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(m_db);
}

QString SqliteDatabase::errorMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

Error SqliteDatabase::lastError(qint64 code, const QString& description) const
{
    Error error = StoreError::make(code, description, errorMessage());
    error.setUserInfoValue(QStringLiteral("NSSQLiteErrorDomain"), m_db ? sqlite3_extended_errcode(m_db) : 0);
    if (!m_path.isEmpty())
        error.setFilePath(m_path);
    return error;
}

bool SqliteDatabase::backupTo(const QString& path, Error* error)
{
    // Refusing an existing file also means that the removals below delete a file this call
    // created, not one that was there before.
    if (QFile::exists(path)) {
        Error failure = StoreError::make(StoreError::FileWriteUnknown, QStringLiteral("The store could not be copied."),
                                         QStringLiteral("A file already exists at the destination."));
        failure.setFilePath(path);
        setError(error, failure);
        return false;
    }
    SqliteDatabase destination;
    if (!destination.open(path, OpenMode::Create, error))
        return false;
    sqlite3_backup* backup = sqlite3_backup_init(destination.m_db, "main", m_db, "main");
    if (!backup) {
        // sqlite3_backup_init stores its error in the destination connection, so the message is
        // taken from there.
        setError(error, destination.lastError(StoreError::FileWriteUnknown, QStringLiteral("The store could not be copied.")));
        destination.close();
        QFile::remove(path);
        return false;
    }
    int rc;
    do {
        // Copies up to 256 pages a turn, 1 MiB at 4096 bytes a page, and lets writers in between
        // turns. SQLITE_OK means more pages remain, SQLITE_DONE ends the loop, and busy or locked
        // is retried after 5 ms.
        rc = sqlite3_backup_step(backup, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(5);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE && m_damage && SqliteDamage::isDamageCode(rc))
        m_damage->noteReason(QString::fromUtf8(sqlite3_errstr(rc)));
    if (rc != SQLITE_DONE) {
        setError(error, StoreError::make(StoreError::FileWriteUnknown, QStringLiteral("The store could not be copied."),
                                         QString::fromUtf8(sqlite3_errstr(rc))));
        destination.close();
        QFile::remove(path);
        return false;
    }
    // The copied header still says WAL when the source used it, so the copy is switched back to
    // stand as a single file.
    destination.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    destination.close();
    return true;
}

bool SqliteDatabase::backupFile(const QString& source, const QString& path, Error* error)
{
    // A log with pages is read through a private copy, so that no checkpoint folds it into the source.
    SqliteDatabase db;
    QString readFrom = source;
    QString scratch;
    if (logSize(source) > 0) {
        scratch = path + QStringLiteral(".reading");
        QFile::remove(scratch);
        QFile::remove(scratch + QStringLiteral("-wal"));
        if (!QFile::copy(source, scratch) || !QFile::copy(source + QStringLiteral("-wal"), scratch + QStringLiteral("-wal"))) {
            QFile::remove(scratch);
            QFile::remove(scratch + QStringLiteral("-wal"));
            Error failure = StoreError::make(StoreError::FileWriteUnknown, QStringLiteral("The store could not be copied."));
            failure.setFilePath(path);
            setError(error, failure);
            return false;
        }
        readFrom = scratch;
    }
    const auto removeScratch = [&] {
        if (scratch.isEmpty())
            return;
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(scratch + suffix);
    };
    // The scratch copy is opened writable so that SQLite can replay its log; the source itself is
    // only ever opened read-only.
    if (!db.open(readFrom, scratch.isEmpty() ? OpenMode::ReadOnly : OpenMode::ReadWrite, error)) {
        removeScratch();
        return false;
    }
    const bool copied = db.backupTo(path, error);
    db.close();
    removeScratch();
    return copied;
}

qint64 SqliteDatabase::logSize(const QString& path)
{
    // This is the file's length, not the number of pages still waiting: a log that was
    // checkpointed but not truncated still counts as holding pages.
    const QFileInfo log(path + QStringLiteral("-wal"));
    return log.exists() ? log.size() : 0;
}

bool SqliteDatabase::checkFile(const QString& path, Check check, Error* error)
{
    QFile file(path);
    if (!file.exists()) {
        Error failure = StoreError::make(StoreError::FileNoSuchFile, QStringLiteral("The store file does not exist."));
        failure.setFilePath(path);
        setError(error, failure);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Error failure = StoreError::make(StoreError::FileReadUnknown, QStringLiteral("The store file could not be read."),
                                         file.errorString());
        failure.setFilePath(path);
        setError(error, failure);
        return false;
    }
    const QByteArray header = file.read(100);
    const qint64 size = file.size();
    file.close();
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        setError(error, corruptFileError(path, QStringLiteral("The file is not a store file.")));
        return false;
    }
    auto be32 = [&](int offset) {
        // The quint8 casts stop negative chars from spreading sign bits into the result. Bytes 00
        // 00 01 02 give 258.
        return (quint32(quint8(header[offset])) << 24) | (quint32(quint8(header[offset + 1])) << 16)
               | (quint32(quint8(header[offset + 2])) << 8) | quint32(quint8(header[offset + 3]));
    };
    // The field has two bytes: 10 00 in hex gives 4096. 65536 does not fit, so the format stores 1
    // for it.
    quint32 pageSize = (quint32(quint8(header[16])) << 8) | quint32(quint8(header[17]));
    if (pageSize == 1)
        pageSize = 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
    // 992 and is refused.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) {
        setError(error, corruptFileError(path, QStringLiteral("The store file header is damaged.")));
        return false;
    }
    // The page count in the header is valid when its "valid-for" number equals the change counter. While
    // a write-ahead log holds pages the main file may be shorter than its header says (a checkpoint that
    // was cut off copies the first page before the last ones): SQLite reads those pages from the log and
    // finishes the checkpoint, so only a file without a log is measured against its header.
    const quint32 changeCounter = be32(24);
    const quint32 pageCount = be32(28);
    const quint32 validFor = be32(92);
    const bool logHoldsPages = logSize(path) > 0;
    // With 10 pages of 4096 bytes the header promises 40960; a file of 36864 fails here although
    // it is a whole number of pages. The product is taken in 64 bits so that a large count cannot
    // overflow.
    if (!logHoldsPages && validFor == changeCounter && pageCount > 0 && qint64(pageCount) * pageSize > size) {
        setError(error, corruptFileError(path, QStringLiteral("The store file is truncated.")));
        return false;
    }
    // Catches a cut inside a page: 10000 bytes at a page size of 4096 leave 1808 over.
    if (size % pageSize != 0) {
        setError(error, corruptFileError(path, QStringLiteral("The store file is truncated.")));
        return false;
    }
    if (check == Check::Header)
        return true;

    // A read-only connection cannot replay a log whose index is gone; a query-only one can, and writes
    // nothing else.
    SqliteDatabase db;
    if (!db.open(path, logHoldsPages ? OpenMode::QueryOnly : OpenMode::ReadOnly, error))
        return false;
    SqliteStatement statement = db.prepare(QStringLiteral("PRAGMA quick_check"));
    const int rc = statement.isValid() ? statement.step() : SQLITE_ERROR;
    const QString result = rc == SQLITE_ROW ? statement.text(0) : db.errorMessage();
    // Finalizes the statement before its connection closes, so that the close is complete and a
    // replayed log can be folded in.
    statement = SqliteStatement();
    db.close();
    if (result != QLatin1String("ok")) {
        setError(error, corruptFileError(path, QStringLiteral("The store file is damaged: %1").arg(result)));
        return false;
    }
    return true;
}

} // namespace platform
