/*
 * Runs one transfer from request to saved file, driven by the signals of a network reply. start()
 * sends the request; headers lead to responseArrived(), which asks the delegate for a destination
 * and opens the file; dataArrived() appends to it; ended() commits it. Errors go through fail(),
 * which reports once. The flags m_responded, m_cancelled and m_finished keep late or nested
 * signals from repeating a step, since delegate calls and abort() can re-enter this object.
 */
#include "platform/web/WebDownload.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {

namespace {

QNetworkAccessManager* g_manager = nullptr;

QNetworkAccessManager* manager()
{
    // The shared manager is built on first use, so none is created while a replacement is set.
    if (!g_manager) {
        static QNetworkAccessManager shared;
        return &shared;
    }
    return g_manager;
}

bool isWebScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

QString suggestedFilenameOf(QNetworkReply* reply)
{
    // For example, attachment; filename="../a/b.txt"; x=1 gives "../a/b.txt" after the split,
    // loses its quotes, and ends as b.txt. The 9 is the length of "filename=".
    const QByteArray disposition = reply->rawHeader("Content-Disposition");
    const qsizetype at = disposition.indexOf("filename=");
    QString name;
    if (at >= 0) {
        QByteArray value = disposition.mid(at + 9).split(';').value(0).trimmed();
        if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2)
            value = value.mid(1, value.size() - 2);
        name = QString::fromUtf8(value);
    }
    if (name.isEmpty())
        name = reply->url().fileName();
    // One path component, never a way out of the folder it is saved in.
    name = QFileInfo(name).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = reply->url().host();
    return name;
}

} // namespace

WebDownload::WebDownload(const QUrl& url, WebDownloadDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_url(url)
    , m_delegate(delegate)
{
}

WebDownload::~WebDownload()
{
    // Cleared first because abort() emits finished at once, which runs ended() and fail() on this
    // half-destroyed object; the delegate must not be called from there.
    m_delegate = nullptr;
    if (m_reply)
        m_reply->abort();
    if (m_file)
        m_file->cancelWriting();
}

void WebDownload::setNetworkAccessManager(QNetworkAccessManager* networkManager) { g_manager = networkManager; }

bool WebDownload::start()
{
    if (!isWebScheme(m_url)) {
        fail(Error::make(ErrorDomain, -1002, QStringLiteral("unsupported URL")));
        return false;
    }
    QNetworkRequest request(m_url);
    // Under this policy the reply waits at each redirect until redirectAllowed is emitted, which
    // gives the delegate its say. Its answer only permits or stops: a different non-empty web
    // address still lets the original target load.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    m_reply = manager()->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &WebDownload::responseArrived);
    connect(m_reply, &QNetworkReply::readyRead, this, &WebDownload::dataArrived);
    connect(m_reply, &QNetworkReply::finished, this, &WebDownload::ended);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        const QUrl next = m_delegate ? m_delegate->willSendRequest(this, target) : target;
        if (next.isEmpty() || !isWebScheme(next)) {
            m_cancelled = true;
            m_reply->abort();
            return;
        }
        Q_EMIT m_reply->redirectAllowed();
    });
    return true;
}

void WebDownload::cancel()
{
    if (m_cancelled)
        return;
    // Set before abort(), whose finished signal reaches ended() at once; the flag makes it discard
    // the file quietly, without didFail.
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
}

void WebDownload::setDestination(const QString& path, bool allowOverwrite)
{
    // Only recorded here. responseArrived() reads both values right after asking the delegate, so
    // a call made later does not move a file already open.
    m_destination = path;
    m_allowOverwrite = allowOverwrite;
}

void WebDownload::responseArrived()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_responded || m_cancelled)
        return;
    if (status >= 300 && status < 400) {
        // A redirect out of the web is never followed; the delegate hears where it pointed.
        const QUrl target = m_reply->url().resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
        if (m_reply->hasRawHeader("Location") && !isWebScheme(target)) {
            if (m_delegate)
                m_delegate->willSendRequest(this, target);
            cancel();
        }
        return;
    }
    m_responded = true;
    WebURLResponse response;
    response.url = m_reply->url();
    // "Text/HTML; charset=utf-8" becomes the type text/html and the encoding utf-8; the 8 skips
    // "charset=". An unknown length is given as -1.
    const QString type = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
    response.mimeType = type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    const qsizetype charset = type.indexOf(QLatin1String("charset="));
    if (charset >= 0)
        response.textEncodingName = type.mid(charset + 8).section(QLatin1Char(';'), 0, 0).trimmed();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    response.expectedContentLength = length.isValid() ? length.toLongLong() : -1;
    response.statusCode = status;
    response.suggestedFilename = suggestedFilenameOf(m_reply);
    if (m_delegate)
        m_delegate->didReceiveResponse(this, response);
    // The delegate may cancel inside either call, so the flag is tested after each, before any
    // file is made.
    if (m_cancelled)
        return;
    if (m_delegate)
        m_delegate->decideDestinationWithSuggestedFilename(this, response.suggestedFilename);
    if (m_cancelled)
        return;
    if (m_destination.isEmpty()) {
        fail(Error::make(ErrorDomain, -3000, QStringLiteral("The download has no destination.")));
        return;
    }
    if (!m_allowOverwrite && QFileInfo::exists(m_destination)) {
        fail(Error::make(ErrorDomain, -3002, QStringLiteral("A file is already at the destination.")));
        return;
    }
    m_file = std::make_unique<QSaveFile>(m_destination);
    if (!m_file->open(QIODevice::WriteOnly)) {
        fail(Error::make(ErrorDomain, -3001, QStringLiteral("The destination could not be created.")));
        return;
    }
    if (m_delegate)
        m_delegate->didCreateDestination(this, m_destination);
}

void WebDownload::dataArrived()
{
    // Body data or the end of the reply may come before the headers were handled; the file has to
    // exist before the first write.
    if (!m_responded)
        responseArrived();
    if (!m_file || m_cancelled || m_finished)
        return;
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    // A partial write counts as failure, since a gap would spoil the file.
    if (m_file->write(data) != data.size()) {
        fail(Error::make(ErrorDomain, -3003, QStringLiteral("The file could not be written.")));
        return;
    }
    if (m_delegate)
        m_delegate->didReceiveDataOfLength(this, data.size());
}

void WebDownload::ended()
{
    if (m_finished)
        return;
    if (m_cancelled) {
        m_finished = true;
        if (m_file)
            m_file->cancelWriting();
        m_file.reset();
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(Error::make(ErrorDomain, -1004, m_reply->errorString()));
        return;
    }
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Takes what is still unread, and for an empty body still gets the response handled, so an
    // empty file is created.
    dataArrived();
    if (m_finished)
        return;
    if (!m_file) {
        if (!m_finished)
            fail(Error::make(ErrorDomain, -1011, QStringLiteral("The server answered with status %1.").arg(status)));
        return;
    }
    // Until this succeeds, the destination itself is untouched.
    if (!m_file->commit()) {
        m_file.reset();
        fail(Error::make(ErrorDomain, -3003, QStringLiteral("The file could not be written.")));
        return;
    }
    m_file.reset();
    m_finished = true;
    if (m_delegate)
        m_delegate->didFinish(this);
}

void WebDownload::fail(const Error& error)
{
    if (m_finished)
        return;
    // Set before abort(), so the nested ended() returns at once and the delegate hears of one
    // failure with this error, not a second for the abort.
    m_finished = true;
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    if (m_reply)
        m_reply->abort();
    if (m_delegate)
        m_delegate->didFail(this, error);
}

} // namespace platform
