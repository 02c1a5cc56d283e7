#pragma once

#include "platform/sync/SyncTransport.h"

#include <QUrl>

namespace platform {

// A sync folder that is a WebDAV collection on a server the user runs. A file is put under a hidden
// temporary name and then moved to its name without overwriting (MOVE with "Overwrite: F"), so nothing
// there is ever rewritten in place. Only https is taken, with the server's certificate verified as
// usual; plain http only to the computer itself (a server on loopback). The password is given by the
// caller (who keeps it in the keychain) and sent only to that server. Each request has a time limit;
// a server error or a time-out is tried again twice, with growing pauses.
class WebDavSyncFolder : public SyncTransport {
public:
    WebDavSyncFolder(const QUrl& collection, const QString& user, const QString& password);

    bool list(const QString& folder, QStringList* names, Error* error) override;
    bool read(const QString& path, qint64 maximumBytes, QByteArray* data, Error* error) override;
    bool exists(const QString& path, bool* exists, Error* error) override;
    bool writeOnce(const QString& path, const QByteArray& data, Error* error) override;
    bool makeFolder(const QString& folder, Error* error) override;
    QString location() const override;

    // Whether url may be used: https, or http to a loopback address.
    static bool isAcceptableUrl(const QUrl& url);
    static inline const QString TemporaryPrefix = QStringLiteral(".corvale-tmp-");
    static constexpr int TimeoutMs = 30000;

    struct Response {
        int status = 0;
        QByteArray body;
        Error error;
    };

private:
    Response request(const QByteArray& verb, const QString& relative, const QByteArray& body = {},
                     const QList<QPair<QByteArray, QByteArray>>& headers = {}, qint64 maximumBytes = -1);
    QUrl urlFor(const QString& relative, bool collection = false) const;
    bool failed(const Response& response, const QString& relative, Error* error) const;

    QUrl m_collection;
    QString m_user;
    QString m_password;
};

} // namespace platform
