/*
 * Keeps the sync folder in a collection on a WebDAV server. The file operations check the relative
 * path, hand a verb to request and let failed turn the answer into an Error. request is
 * synchronous: it blocks its caller in a local event loop, trying up to three times, so other
 * events of that thread can run meanwhile. Only the address, user and password are held between
 * calls; each attempt has its own network manager. A folder has to be made with makeFolder before
 * writeOnce can put a file in it.
 */
#include "platform/sync/WebDavSyncFolder.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/Uuid.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

namespace platform {

namespace {

Error davError(int code, const QString& description, const QString& path = {})
{
    Error error = Error::make(SyncTransport::ErrorDomain, code, description);
    if (!path.isEmpty())
        error.setFilePath(path);
    return error;
}

// Names are not looked up: apart from "localhost", only a literal loopback address counts, since
// QHostAddress is null for other text.
bool isLoopback(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

WebDavSyncFolder::WebDavSyncFolder(const QUrl& collection, const QString& user, const QString& password)
    : m_collection(collection)
    , m_user(user)
    , m_password(password)
{
    // The path must end in a slash: urlFor appends components straight to it, and resolving a
    // relative href against it would otherwise drop the last component.
    QString path = m_collection.path();
    if (!path.endsWith(QLatin1Char('/')))
        m_collection.setPath(path + QLatin1Char('/'));
}

// Basic authentication sends the password in readable form, so plain http is allowed only to this
// machine. A user or password inside the address is refused; they are passed separately.
bool WebDavSyncFolder::isAcceptableUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopback(url.host());
}

QString WebDavSyncFolder::location() const
{
    return m_collection.toDisplayString(QUrl::RemoveUserInfo);
}

// A collection's address ends in a slash, a file's does not: with "/dav/" as the base,
// "clients/ab" gives "/dav/clients/ab/" or "/dav/clients/ab". An empty relative path gives the
// base itself, slash included.
QUrl WebDavSyncFolder::urlFor(const QString& relative, bool collection) const
{
    QUrl url = m_collection;
    QString path = m_collection.path();
    for (const QString& component : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        path += QString::fromLatin1(QUrl::toPercentEncoding(component)) + QLatin1Char('/');
    if (!collection && path.endsWith(QLatin1Char('/')) && !relative.isEmpty())
        path.chop(1);
    // The components are percent-encoded already. The default mode of setPath would take the path
    // as decoded and encode each % a second time.
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

// Sets response.error when no usable answer came, the password was refused, the body was too large
// or the server failed with 5xx. Other statuses, 404 and 412 among them, come back without an
// error for the caller to interpret. A negative maximumBytes means no limit.
WebDavSyncFolder::Response WebDavSyncFolder::request(const QByteArray& verb, const QString& relative, const QByteArray& body,
                                                     const QList<QPair<QByteArray, QByteArray>>& headers, qint64 maximumBytes)
{
    Response response;
    if (!isAcceptableUrl(m_collection)) {
        response.error = davError(UnreachableError,
                                     localizedString(QStringLiteral("The sync server's address must start with https://.")));
        return response;
    }
    const bool collection = verb == "PROPFIND" || verb == "MKCOL";
    const QUrl url = urlFor(relative, collection);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Waits 1000 ms before the second attempt and 2000 ms before the third; the first starts
        // at once.
        if (attempt > 0)
            QThread::msleep(500u << attempt);
        QNetworkAccessManager manager;
        // A redirect comes back as its 3xx status, which failed reports as an error, so the
        // password is not sent on to another address.
        manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        QNetworkRequest request(url);
        request.setTransferTimeout(TimeoutMs);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        if (!m_user.isEmpty()) {
            request.setRawHeader("Authorization",
                                 "Basic " + (m_user + QLatin1Char(':') + m_password).toUtf8().toBase64());
        }
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        // HEAD through its own call: as a custom verb the reply would wait for a body that never comes.
        QNetworkReply* reply = verb == "HEAD" ? manager.head(request) : manager.sendCustomRequest(request, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        bool tooLarge = false;
        if (maximumBytes >= 0) {
            QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
                // total is -1 while the length is unknown, so the bytes received are tested as
                // well. abort makes the reply finish, which ends the loop; tooLarge then tells
                // this apart from a network failure.
                if (received > maximumBytes || total > maximumBytes) {
                    tooLarge = true;
                    reply->abort();
                }
            });
        }
        // A reply that has already finished will not signal again, and the loop would wait for
        // ever.
        if (!reply->isFinished())
            loop.exec();
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QNetworkReply::NetworkError networkError = reply->error();
        if (tooLarge) {
            reply->deleteLater();
            response.error = davError(TooLargeError, localizedString(QStringLiteral("A file of the sync folder is too large.")), relative);
            return response;
        }
        response.body = reply->readAll();
        const QString reason = reply->errorString();
        reply->deleteLater();
        // Not tried again, as the same user and password would get the same answer.
        if (response.status == 401 || response.status == 403) {
            response.error = davError(AuthenticationError,
                                         localizedString(QStringLiteral("The sync server did not accept the user name and password.")));
            return response;
        }
        if (response.status == 0) {
            // No answer at all: the server cannot be reached (or the time ran out); tried again.
            response.error = davError(UnreachableError,
                                         formatString(localizedString(QStringLiteral("The sync server cannot be reached: %@")), reason));
            // These failures are unlikely to pass within seconds, so they are reported at once;
            // others, such as a timeout, get the remaining attempts.
            if (networkError == QNetworkReply::ConnectionRefusedError || networkError == QNetworkReply::HostNotFoundError
                || networkError == QNetworkReply::SslHandshakeFailedError)
                return response;
            continue;
        }
        if (response.status >= 500) {
            response.error = davError(ReadError, formatString(localizedString(QStringLiteral("The sync server answered with an error: %@")),
                                                                 QString::number(response.status)));
            continue;
        }
        // Clears what an earlier attempt left behind. Otherwise a request that succeeded the
        // second time would still be reported as failed.
        response.error = Error();
        return response;
    }
    return response;
}

// Returns true, with error filled in, when the request did not succeed. response.error goes first
// because it may accompany any status and says more. Anything else outside 200 to 299 is an error,
// including a redirect; the 207 that answers a PROPFIND is not.
bool WebDavSyncFolder::failed(const Response& response, const QString& relative, Error* error) const
{
    if (response.error) {
        setError(error, response.error);
        return true;
    }
    if (response.status >= 200 && response.status < 300)
        return false;
    if (response.status == 404) {
        setError(error, davError(NotFoundError, localizedString(QStringLiteral("A file of the sync folder is missing.")), relative));
        return true;
    }
    setError(error, davError(ReadError, formatString(localizedString(QStringLiteral("The sync server answered with an error: %@")),
                                                        QString::number(response.status)),
                                relative));
    return true;
}

bool WebDavSyncFolder::list(const QString& folder, QStringList* names, Error* error)
{
    names->clear();
    if (!isSafeRelativePath(folder)) {
        setError(error, davError(BadNameError, localizedString(QStringLiteral("A name cannot be used in the sync folder.")), folder));
        return false;
    }
    static const QByteArray Body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><propfind xmlns=\"DAV:\"><prop><resourcetype/></prop></propfind>";
    const Response response = request("PROPFIND", folder, Body, {{"Depth", "1"}, {"Content-Type", "application/xml"}}, 16 << 20);
    // The 404 may mean that this folder was never made or that the whole collection is gone.
    // Asking for the collection tells them apart: if it answers, names stays empty and the call
    // succeeds; if not, the caller gets an error instead of an empty folder.
    if (response.status == 404 && !response.error) {
        // An absent folder lists nothing, as long as the collection itself is there.
        const Response root = request("PROPFIND", QString(), Body, {{"Depth", "0"}, {"Content-Type", "application/xml"}});
        return !failed(root, QString(), error);
    }
    if (failed(response, folder, error))
        return false;
    // Compared in decoded form, because a server may percent-encode its hrefs differently from
    // urlFor.
    const QString self = urlFor(folder, true).path(QUrl::FullyDecoded);
    QXmlStreamReader xml(response.body);
    while (!xml.atEnd()) {
        xml.readNext();
        // Matched by namespace and local name, so the prefix the server picks, as in "D:href",
        // does not matter.
        if (!xml.isStartElement() || xml.name() != QLatin1String("href") || xml.namespaceUri() != QLatin1String("DAV:"))
            continue;
        // An href may be a full address or only a path; resolving it against the collection
        // handles both.
        const QUrl href = urlFor(QString()).resolved(QUrl(xml.readElementText()));
        QString path = href.path(QUrl::FullyDecoded);
        // With Depth 1 the folder itself is among the answers, with or without its final slash,
        // and must not be listed as its own entry.
        if (path == self || path + QLatin1Char('/') == self)
            continue;
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const QString name = path.section(QLatin1Char('/'), -1);
        // For the folder "/dav/clients/", the href "/dav/clients/ab/" gives "ab". Files still
        // under their temporary name are left out, as are paths outside the folder.
        if (!name.isEmpty() && !name.startsWith(TemporaryPrefix) && path.startsWith(self))
            names->append(name);
    }
    // A cut-off or malformed answer shows only at the end, when names may already hold some
    // entries; they are not to be used when false is returned.
    if (xml.hasError()) {
        setError(error, davError(ReadError, localizedString(QStringLiteral("The sync server's answer cannot be read."))));
        return false;
    }
    return true;
}

bool WebDavSyncFolder::read(const QString& path, qint64 maximumBytes, QByteArray* data, Error* error)
{
    if (!isSafeRelativePath(path)) {
        setError(error, davError(BadNameError, localizedString(QStringLiteral("A name cannot be used in the sync folder.")), path));
        return false;
    }
    const Response response = request("GET", path, {}, {}, maximumBytes);
    if (failed(response, path, error))
        return false;
    *data = response.body;
    return true;
}

bool WebDavSyncFolder::exists(const QString& path, bool* exists, Error* error)
{
    if (!isSafeRelativePath(path)) {
        setError(error, davError(BadNameError, localizedString(QStringLiteral("A name cannot be used in the sync folder.")), path));
        return false;
    }
    // HEAD asks for the status without fetching the file. A 404 is a valid answer here, so it is
    // handled before failed would make an error of it.
    const Response response = request("HEAD", path);
    if (response.status == 404 && !response.error) {
        *exists = false;
        return true;
    }
    if (failed(response, path, error))
        return false;
    *exists = true;
    return true;
}

bool WebDavSyncFolder::makeFolder(const QString& folder, Error* error)
{
    if (!isSafeRelativePath(folder)) {
        setError(error, davError(BadNameError, localizedString(QStringLiteral("A name cannot be used in the sync folder.")), folder));
        return false;
    }
    // MKCOL makes one level and needs the level above, so "a/b/c" is made as "a", then "a/b", then
    // "a/b/c". Folders made before a failure stay, and a later call passes over them.
    QString made;
    for (const QString& component : folder.split(QLatin1Char('/'))) {
        made = made.isEmpty() ? component : made + QLatin1Char('/') + component;
        const Response response = request("MKCOL", made);
        // 405: the collection is there already.
        if (response.error || (response.status != 201 && response.status != 405 && response.status != 200)) {
            failed(response, made, error);
            // 409 means the parent collection is missing. This replaces the general error failed
            // has just set.
            if (!response.error && response.status == 409)
                setError(error, davError(UnreachableError, localizedString(QStringLiteral("The sync folder cannot be found.")), made));
            return false;
        }
    }
    return true;
}

// The data goes up under a temporary name in the same folder and is then moved, so a broken upload
// never appears under path. The new identifier in each name keeps two clients from writing to the
// same temporary file.
bool WebDavSyncFolder::writeOnce(const QString& path, const QByteArray& data, Error* error)
{
    if (!isSafeRelativePath(path)) {
        setError(error, davError(BadNameError, localizedString(QStringLiteral("A name cannot be used in the sync folder.")), path));
        return false;
    }
    const QString folder = path.contains(QLatin1Char('/')) ? path.section(QLatin1Char('/'), 0, -2) : QString();
    const QString temporary = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + TemporaryPrefix + Uuid::createString();
    const Response put = request("PUT", temporary, data, {{"Content-Type", "application/octet-stream"}});
    if (failed(put, temporary, error))
        return false;
    // "Overwrite: F" makes the server itself refuse an existing name, with 412. Calling exists
    // first would leave a gap in which another client could take the name.
    const Response move = request("MOVE", temporary, {},
                                  {{"Destination", urlFor(path).toEncoded()}, {"Overwrite", "F"}});
    if (!move.error && (move.status == 201 || move.status == 204))
        return true;
    // Tidies up after a move that failed. Its own result is ignored so that the caller learns why
    // the move failed; a temporary file left over is skipped by list.
    request("DELETE", temporary);
    if (!move.error && move.status == 412) {
        setError(error, davError(AlreadyExistsError, localizedString(QStringLiteral("A file of that name is already in the sync folder.")), path));
        return false;
    }
    failed(move, path, error);
    return false;
}

} // namespace platform
