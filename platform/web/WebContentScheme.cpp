#include "platform/web/WebContentScheme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace platform {

namespace {

// Files of a page's folder are served in pieces from disk; larger ones than this are refused.
constexpr qint64 MaximumFolderFileSize = qint64(512) << 20;

struct Published {
    WebArchive archive;
    QUrl original;
    // The folder whose files the page may load (its own, for a page read from a file; else empty), as
    // the page's path names it and with its links resolved.
    QString folder;
    QString resolvedFolder;
    // Every resource of the archive and its frames, by the number in its served address.
    QList<const WebResource*> table;
};

QHash<QString, Published*>& registry()
{
    static QHash<QString, Published*> published;
    return published;
}

void collect(const WebArchive& archive, QList<const WebResource*>& table)
{
    table.append(&archive.mainResource());
    for (const WebResource& resource : archive.subresources())
        table.append(&resource);
    for (const WebArchive& frame : archive.subframeArchives())
        collect(frame, table);
}

QString mimeTypeForFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return QStringLiteral("text/html");
    if (suffix == QLatin1String("css"))
        return QStringLiteral("text/css");
    return QMimeDatabase().mimeTypeForFile(path).name();
}

// Whether path is folder or lies inside it; both are clean absolute paths.
bool isInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

bool isDocument(const QString& mimeType)
{
    return mimeType == QLatin1String("text/html") || mimeType == QLatin1String("application/xhtml+xml")
        || mimeType == QLatin1String("text/css") || mimeType == QLatin1String("image/svg+xml");
}

// Absolute addresses of stored resources point at their copies; relative ones resolve against the
// served path, which mirrors the original's.
QByteArray rewrite(QByteArray data, const Published& published)
{
    for (qsizetype i = 1; i < published.table.size(); ++i) {
        const QByteArray url = published.table[i]->url.toUtf8();
        if (url.isEmpty() || url.startsWith("data:"))
            continue;
        const QByteArray served = "/_r/" + QByteArray::number(i);
        data.replace(url, served);
        QByteArray escaped = url;
        escaped.replace("&", "&amp;");
        if (escaped != url)
            data.replace(escaped, served);
    }
    return data;
}

class Handler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        Published* published = registry().value(url.host());
        if (!published) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        if (!WebContentScheme::isRequestAllowed(url, job->initiator())) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        const WebResource* resource = nullptr;
        const QString path = url.path();
        if (path.startsWith(QLatin1String("/_r/"))) {
            bool ok = false;
            const qsizetype index = path.mid(4).toLongLong(&ok);
            if (ok && index >= 0 && index < published->table.size())
                resource = published->table[index];
        } else {
            QUrl relative;
            relative.setPath(path);
            relative.setQuery(url.query());
            const QString candidate = published->original.resolved(relative).toString();
            if (candidate == published->original.toString(QUrl::RemoveFragment) || path == servedPath(published->original))
                resource = &published->archive.mainResource();
            else
                resource = published->archive.resourceForUrl(candidate);
        }
        if (!resource) {
            serveFolderFile(job, url);
            return;
        }
        QByteArray contentType = resource->mimeType.isEmpty() ? QByteArray("application/octet-stream")
                                                              : resource->mimeType.toLatin1();
        if (!resource->textEncodingName.isEmpty())
            contentType += ";charset=" + resource->textEncodingName.toLatin1();
        auto* buffer = new QBuffer(job);
        buffer->setData(isDocument(resource->mimeType) ? rewrite(resource->data, *published) : resource->data);
        job->reply(contentType, buffer);
    }

    static void serveFolderFile(QWebEngineUrlRequestJob* job, const QUrl& url)
    {
        const QString path = WebContentScheme::fileForUrl(url);
        auto* file = path.isEmpty() ? nullptr : new QFile(path, job);
        if (!file || file->size() > MaximumFolderFileSize || !file->open(QIODevice::ReadOnly)) {
            delete file;
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(mimeTypeForFile(path).toLatin1(), file);
    }

    static QString servedPath(const QUrl& original)
    {
        const QString path = original.path();
        return path.isEmpty() ? QStringLiteral("/") : path;
    }
};

} // namespace

void WebContentScheme::registerScheme()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(Name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Opaque origins; no local access; no special rights.
    scheme.setFlags(QWebEngineUrlScheme::NoAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void WebContentScheme::installHandler(QWebEngineProfile* profile)
{
    if (profile->urlSchemeHandler(Name))
        return;
    profile->installUrlSchemeHandler(Name, new Handler(profile));
}

QUrl WebContentScheme::publish(const WebArchive& archive, const QString& folder)
{
    const QString given = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString resolved = given.isEmpty() ? QString() : QFileInfo(given).canonicalFilePath();
    auto* published = new Published{archive, QUrl(archive.mainResource().url), resolved.isEmpty() ? QString() : given,
                                    resolved, {}};
    collect(published->archive, published->table);
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    registry().insert(token, published);
    QUrl url;
    url.setScheme(QString::fromLatin1(Name));
    url.setHost(token);
    const QUrl& original = published->original;
    const bool hierarchical = original.scheme() == QLatin1String("http") || original.scheme() == QLatin1String("https")
        || original.scheme() == QLatin1String("file");
    url.setPath(hierarchical ? Handler::servedPath(original) : QStringLiteral("/"));
    if (hierarchical)
        url.setQuery(original.query());
    return url;
}

void WebContentScheme::withdraw(const QUrl& url)
{
    if (!isStoredContentUrl(url))
        return;
    delete registry().take(url.host());
}

bool WebContentScheme::isStoredContentUrl(const QUrl& url) { return url.scheme() == QString::fromLatin1(Name); }

bool WebContentScheme::isRequestAllowed(const QUrl& url, const QUrl& initiator)
{
    // Loads the program starts have no initiator; stored pages have opaque origins, which arrive empty
    // or as "null". A stored page may also read its own resources. Pages of a real origin (the web,
    // files) and other stored pages never read stored content.
    if (!initiator.isValid() || initiator.isEmpty() || initiator.toString() == QLatin1String("null"))
        return true;
    return isStoredContentUrl(initiator) && initiator.host() == url.host();
}

const WebArchive* WebContentScheme::archiveForUrl(const QUrl& url)
{
    if (!isStoredContentUrl(url))
        return nullptr;
    const Published* published = registry().value(url.host());
    return published ? &published->archive : nullptr;
}

QString WebContentScheme::fileForUrl(const QUrl& url)
{
    if (!isStoredContentUrl(url))
        return QString();
    const Published* published = registry().value(url.host());
    if (!published || published->folder.isEmpty() || !published->original.isLocalFile())
        return QString();
    // The served path mirrors the page's own path; it is taken decoded, so "%2e%2e%2f" is "../" here and
    // is cleaned away like it before the test.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return QString();
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned == published->folder || !isInside(cleaned, published->folder))
        return QString();
    // A link inside the folder may point out of it: what it resolves to must lie inside as well.
    const QString resolved = QFileInfo(cleaned).canonicalFilePath();
    if (resolved.isEmpty() || !isInside(resolved, published->resolvedFolder))
        return QString();
    const QFileInfo target(resolved);
    if (!target.isFile() || !target.isReadable())
        return QString();
    return resolved;
}

QUrl WebContentScheme::originalUrl(const QUrl& url)
{
    if (!isStoredContentUrl(url))
        return url;
    const Published* published = registry().value(url.host());
    if (!published)
        return url;
    const QString path = url.path();
    if (path.startsWith(QLatin1String("/_r/"))) {
        const qsizetype index = path.mid(4).toLongLong();
        if (index >= 0 && index < published->table.size())
            return QUrl(published->table[index]->url);
    }
    QUrl relative;
    relative.setPath(path);
    relative.setQuery(url.query());
    QUrl original = published->original.isRelative() ? published->original : published->original.resolved(relative);
    original.setFragment(url.fragment());
    return original;
}

QByteArray WebContentScheme::restoreOriginalUrls(QByteArray data, const QUrl& url)
{
    const Published* published = isStoredContentUrl(url) ? registry().value(url.host()) : nullptr;
    if (!published)
        return data;
    const QByteArray origin = Name + "://" + url.host().toUtf8();
    // Longer numbers first, so that "/_r/12" is not taken for "/_r/1".
    for (qsizetype i = published->table.size() - 1; i >= 1; --i) {
        const QByteArray original = published->table[i]->url.toUtf8();
        const QByteArray served = "/_r/" + QByteArray::number(i);
        data.replace(QByteArray(origin + served), original);
        data.replace(QByteArray("\"" + served + "\""), QByteArray("\"" + original + "\""));
        data.replace(QByteArray("'" + served + "'"), QByteArray("'" + original + "'"));
        data.replace(QByteArray("(" + served + ")"), QByteArray("(" + original + ")"));
    }
    data.replace(origin, published->original.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                             .toString()
                             .toUtf8());
    return data;
}

} // namespace platform
