#pragma once

#include "platform/sync/SyncTransport.h"

#include <QSet>

namespace platform {

// A sync folder on a local file system (which a file-sync tool carries between machines). A new file is
// written and flushed under a hidden temporary name in its folder and then linked to its name without
// replacing anything there.
class LocalSyncFolder : public SyncTransport {
public:
    explicit LocalSyncFolder(const QString& rootPath);

    bool list(const QString& folder, QStringList* names, Error* error) override;
    bool read(const QString& path, qint64 maximumBytes, QByteArray* data, Error* error) override;
    bool exists(const QString& path, bool* exists, Error* error) override;
    bool writeOnce(const QString& path, const QByteArray& data, Error* error) override;
    bool writeOnceDeferringName(const QString& path, const QByteArray& data, Error* error) override;
    bool syncWritten(Error* error) override;
    bool makeFolder(const QString& folder, Error* error) override;
    QString location() const override { return m_root; }

    // Temporary files start with this; listing skips them.
    static inline const QString TemporaryPrefix = QStringLiteral(".corvale-tmp-");

private:
    bool resolve(const QString& relative, QString* absolute, Error* error) const;
    bool write(const QString& relative, const QByteArray& data, bool deferName, Error* error);

    QString m_root;
    // Folders that gained a name whose durability waits for syncWritten.
    QSet<QString> m_unsyncedFolders;
};

} // namespace platform
