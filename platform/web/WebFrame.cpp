/*
 * Feeds content into a web view through its main frame and reads the shown page back as archives,
 * resource lists, HTML text and PDF. Each load ends either in the view's loadStored, with the
 * content wrapped in a WebArchive, or in loadUrl for a live address. Reading back starts from
 * webArchive, which has the engine save the page to a temporary MHTML file and then restores
 * addresses and frame names; dataSource and the dictionary method build on it. Saving and PDF
 * printing wait in nested event loops, so both block their caller for up to 30 seconds while other
 * events are still handled.
 */
#include "platform/web/WebFrame.h"

#include "platform/data/ApplicationFolders.h"
#include "platform/web/WebContentScheme.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebView.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace platform {

namespace {

// Item files are read whole into memory to be served; larger ones are refused.
constexpr qint64 MaximumStoredFileSize = qint64(512) << 20;

// The suffix decides for web pages before the MIME database is asked, so "INDEX.SHTML" is
// lower-cased and served as text/html whatever the database would call it. XHTML keeps its own
// type.
QString mimeTypeForFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm") || suffix == QLatin1String("shtml")
        || suffix == QLatin1String("jhtml"))
        return QStringLiteral("text/html");
    if (suffix == QLatin1String("xhtml") || suffix == QLatin1String("xhtm"))
        return QStringLiteral("application/xhtml+xml");
    return QMimeDatabase().mimeTypeForFile(path).name();
}

// Works down through the nested frames, using the same published address at every level. Each
// resource gets its original address back, but only the bytes of HTML-like types and style sheets
// are rewritten; an image's data passes through unchanged.
WebArchive withUrlsRestored(const WebArchive& archive, const QUrl& published)
{
    auto restore = [&](WebResource resource) {
        resource.url = WebContentScheme::originalUrl(QUrl(resource.url)).toString();
        if (WebView::canShowMIMETypeAsHTML(resource.mimeType) || resource.mimeType == QLatin1String("text/css"))
            resource.data = WebContentScheme::restoreOriginalUrls(resource.data, published);
        return resource;
    };
    QList<WebResource> subresources;
    for (const WebResource& resource : archive.subresources())
        subresources.append(restore(resource));
    QList<WebArchive> frames;
    for (const WebArchive& frame : archive.subframeArchives())
        frames.append(withUrlsRestored(frame, published));
    return WebArchive(restore(archive.mainResource()), subresources, frames);
}

// Fills in missing frame names by looking up each frame's address as an exact string, so addresses
// must already be in their original form when this runs. A name that the archive already holds is
// kept, and the outermost main resource is not touched.
WebArchive withFrameNames(const WebArchive& archive, const QHash<QString, QString>& namesByUrl)
{
    QList<WebArchive> frames;
    for (const WebArchive& frame : archive.subframeArchives()) {
        WebResource main = frame.mainResource();
        if (main.frameName.isEmpty())
            main.frameName = namesByUrl.value(main.url);
        frames.append(withFrameNames(WebArchive(main, frame.subresources(), frame.subframeArchives()), namesByUrl));
    }
    return WebArchive(archive.mainResource(), archive.subresources(), frames);
}

} // namespace

WebFrame::WebFrame(WebView* view, WebFrame* parent, QString name, bool hostedByFrameElement)
    : m_view(view)
    , m_parent(parent)
    , m_name(std::move(name))
    , m_hostedByFrameElement(hostedByFrameElement)
{
}

WebFrame::~WebFrame() = default;

void WebFrame::loadRequest(const QUrl& url)
{
    if (!isMainFrame())
        return;
    const QString scheme = url.scheme().toLower();
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        QFile file(path);
        // The size is checked before opening, so an oversized file is never read. The limit is 512
        // << 20 = 536,870,912 bytes, and a file of exactly that size still loads. A missing file
        // reports size 0 and is caught by the failed open instead.
        if (file.size() > MaximumStoredFileSize || !file.open(QIODevice::ReadOnly)) {
            loadArchive(WebArchive());
            // Set after the empty archive is loaded, because loadArchive passes on that archive's
            // own address. The delegate then finds the failed address in place when it hears of
            // the error.
            m_view->m_mainFrameUrl = url;
            if (m_view->frameLoadDelegate()) {
                m_view->frameLoadDelegate()->didFailProvisionalLoad(
                    m_view, Error::make(WebURLErrorDomain, -1100, QStringLiteral("The file could not be read.")), this);
            }
            return;
        }
        const QByteArray data = file.readAll();
        if (QFileInfo(path).suffix().toLower() == QLatin1String("webarchive")) {
            const WebArchive archive = WebArchive::fromData(data);
            // A .webarchive file that does not parse falls through and is loaded below like any
            // other file, with the type mimeTypeForFile gives it.
            if (archive.isValid()) {
                m_view->loadStored(archive, url);
                return;
            }
        }
        WebResource main;
        main.data = data;
        main.mimeType = mimeTypeForFile(path);
        main.url = url.toString();
        // The page's images and style sheets beside it, in its own folder, load with it.
        m_view->loadStored(WebArchive(main), url, QFileInfo(path).absolutePath());
        return;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || WebContentScheme::isStoredContentUrl(url) || scheme == QLatin1String("about")) {
        m_view->loadUrl(url);
        return;
    }
    // Unlike an unreadable file, a refused scheme leaves the current page in place: nothing is
    // loaded, and without a delegate the call has no effect.
    if (m_view->frameLoadDelegate()) {
        m_view->frameLoadDelegate()->didFailProvisionalLoad(
            m_view, Error::make(WebURLErrorDomain, -1002, QStringLiteral("unsupported URL")), this);
    }
}

void WebFrame::loadData(const QByteArray& data, const QString& mimeType, const QString& textEncodingName,
                        const QUrl& baseUrl)
{
    loadData(data, mimeType, textEncodingName, baseUrl, QString());
}

void WebFrame::loadData(const QByteArray& data, const QString& mimeType, const QString& textEncodingName,
                        const QUrl& baseUrl, const QString& folder)
{
    if (!isMainFrame())
        return;
    WebResource main;
    main.data = data;
    main.mimeType = mimeType;
    main.textEncodingName = textEncodingName;
    main.url = baseUrl.toString();
    m_view->loadStored(WebArchive(main), baseUrl, folder);
}

void WebFrame::loadHTMLString(const QString& html, const QUrl& baseUrl)
{
    // The bytes and the declared encoding have to agree; changing one without the other would
    // garble text outside ASCII.
    loadData(html.toUtf8(), QStringLiteral("text/html"), QStringLiteral("utf-8"), baseUrl);
}

void WebFrame::loadAlternateHTMLString(const QString& html, const QUrl& baseUrl, const QUrl& unreachableUrl)
{
    if (!isMainFrame())
        return;
    WebResource main;
    main.data = html.toUtf8();
    main.mimeType = QStringLiteral("text/html");
    main.textEncodingName = QStringLiteral("utf-8");
    main.url = baseUrl.toString();
    // The two addresses part here: baseUrl is written into the resource as its own address, while
    // unreachableUrl is handed to the view as the address being shown.
    m_view->loadStored(WebArchive(main), unreachableUrl);
}

void WebFrame::loadArchive(const WebArchive& archive)
{
    if (isMainFrame())
        m_view->loadStored(archive, QUrl(archive.mainResource().url));
}

void WebFrame::reload() { m_view->reload(); }
void WebFrame::stopLoading() { m_view->stopLoading(); }

// Scripts passed in must be single expressions, not statements, since the text for a child frame
// is inserted after a return keyword.
QVariant WebFrame::evaluate(const QString& script)
{
    if (isMainFrame())
        return m_view->evaluateScript(script);
    // Child frames are reached through their element in the main frame's document.
    QString escapedName = m_name;
    // Backslashes are doubled before quotes are escaped. The name it's becomes it\'s; in the other
    // order the added backslash would itself be doubled, and the quote would end the script's
    // string early.
    escapedName.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    // Both texts go in through one arg call, so a %2 inside a frame name is not mistaken for a
    // placeholder.
    return m_view->evaluateScript(
        QStringLiteral("(function(){var f=Array.from(document.querySelectorAll('frame,iframe')).find(function(e){"
                       "return (e.name||e.id)==='%1';});if(!f)return null;try{var document=f.contentDocument;"
                       "if(!document)return null;return (function(){return %2;})();}catch(e){return null;}})()")
            .arg(escapedName, script));
}

// Rebuilds the child objects on every call and destroys the earlier ones, which this frame owns.
// Pointers from a previous call dangle afterwards, also when the new call came from findFrameNamed
// or isFrameset. An inline frame with only the id "ad" arrives from the script as ["ad", false]; a
// script that gives no list leaves the frame without children.
QList<WebFrame*> WebFrame::childFrames()
{
    const QVariantList found = evaluate(QStringLiteral(
        "Array.from(document.querySelectorAll('frame,iframe')).map(function(e){"
        "return [e.name||e.id||'', e.tagName.toLowerCase()==='frame'];})")).toList();
    m_children.clear();
    QList<WebFrame*> frames;
    for (const QVariant& entry : found) {
        const QVariantList pair = entry.toList();
        m_children.push_back(std::make_unique<WebFrame>(m_view, this, pair.value(0).toString(), pair.value(1).toBool()));
        frames.append(m_children.back().get());
    }
    return frames;
}

// Looks at this frame and its direct children, no deeper. An empty name finds nothing, although
// unnamed frames do carry an empty name. A returned child lives only until the children are next
// rebuilt.
WebFrame* WebFrame::findFrameNamed(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    if (m_name == name)
        return this;
    for (WebFrame* child : childFrames()) {
        if (child->name() == name)
            return child;
    }
    return nullptr;
}

bool WebFrame::isFrameset()
{
    for (WebFrame* child : childFrames()) {
        if (child->isHostedByFrameElement())
            return true;
    }
    return false;
}

// Frames are matched by name among the page's direct subframes, and the first match wins. An empty
// archive is the answer when none fits.
WebArchive WebFrame::archiveForThisFrame(const WebArchive& page)
{
    if (isMainFrame())
        return page;
    for (const WebArchive& frame : page.subframeArchives()) {
        if (frame.mainResource().frameName == m_name)
            return frame;
    }
    return {};
}

// The whole page is saved even when a child frame asks; its part is picked out at the end. Each
// call saves anew, so callers that need several facts should keep the result.
WebArchive WebFrame::webArchive(Error* error)
{
    WebPage* page = m_view->m_page;
    // The folder and the saved page are deleted when this object goes out of scope, so the file
    // has to be read before returning.
    QTemporaryDir folder(ApplicationFolders::temporary() + QStringLiteral("/page-XXXXXX"));
    if (!folder.isValid()) {
        setError(error, Error::make(WebArchive::ErrorDomain, 3, QStringLiteral("No temporary folder for the page.")));
        return {};
    }
    const QString path = folder.filePath(QStringLiteral("page.mhtml"));
    QEventLoop loop;
    QPointer<QWebEngineDownloadRequest> request;
    // Connected before the save starts, so that its download is not missed. The profile can
    // announce downloads of other pages too, hence the test for this page and for a page save. The
    // handler refers to local variables and is disconnected once the wait is over.
    const QMetaObject::Connection connection = QObject::connect(
        page->profile(), &QWebEngineProfile::downloadRequested, &loop, [&](QWebEngineDownloadRequest* download) {
            if (download->page() != page || !download->isSavePageDownload())
                return;
            request = download;
            QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged, &loop, &QEventLoop::quit);
            if (download->isFinished())
                loop.quit();
        });
    page->save(path, QWebEngineDownloadRequest::MimeHtmlSaveFormat);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // Other events are handled during this wait, so other code may run, and the page may change,
    // before it returns.
    loop.exec();
    QObject::disconnect(connection);
    QFile file(path);
    // Covers a save that was never announced, one still unfinished after 30,000 ms or failed, and
    // a file that cannot be opened. The request is a QPointer, so it reads as null if the download
    // object was deleted during the wait.
    if (!request || request->state() != QWebEngineDownloadRequest::DownloadCompleted || !file.open(QIODevice::ReadOnly)) {
        setError(error, Error::make(WebArchive::ErrorDomain, 4, QStringLiteral("The page could not be saved.")));
        return {};
    }
    WebArchive archive = WebArchive::fromMhtml(file.readAll(), error);
    if (!archive.isValid())
        return {};
    if (WebContentScheme::isStoredContentUrl(m_view->m_publishedUrl))
        archive = withUrlsRestored(archive, m_view->m_publishedUrl);
    // Frames are named after their elements.
    QHash<QString, QString> namesByUrl;
    const QVariantList frames = m_view->evaluateScript(QStringLiteral(
        "Array.from(document.querySelectorAll('frame,iframe')).map(function(e){return [e.src, e.name||e.id||''];})"))
                                     .toList();
    for (const QVariant& entry : frames) {
        const QVariantList pair = entry.toList();
        // The element's address goes through originalUrl as the archive's addresses did, since
        // withFrameNames compares the two as strings.
        namesByUrl.insert(WebContentScheme::originalUrl(QUrl(pair.value(0).toString())).toString(), pair.value(1).toString());
    }
    // Names are put in before the frame is picked, because archiveForThisFrame finds a child by
    // its frame name.
    return archiveForThisFrame(withFrameNames(archive, namesByUrl));
}

// Runs a complete page save through webArchive, with its wait. The response is put together from
// the archived main resource, not from the network: 1,200 bytes of saved data give an expected
// length of 1,200. A failed save is not reported here; the error is dropped.
WebDataSource WebFrame::dataSource()
{
    WebDataSource source;
    const WebArchive archive = webArchive();
    source.mainResource = archive.mainResource();
    source.subresources = archive.subresources();
    source.response.url = QUrl(source.mainResource.url);
    source.response.mimeType = source.mainResource.mimeType;
    source.response.textEncodingName = source.mainResource.textEncodingName;
    source.response.expectedContentLength = source.mainResource.data.size();
    return source;
}

QVariantMap WebFrame::webArchiveDictionaryWithDictionary(const QVariantMap& archive, const QVariantMap& cachedResponses)
{
    QVariantMap result = archive;
    // Addresses already present, then each one added, are remembered here. If the archive holds
    // a.css and the frame loaded a.css and b.png twice, only one b.png is appended.
    QSet<QString> known;
    QVariantList subresources = archive.value(WebArchive::SubresourcesKey).toList();
    for (const QVariant& entry : subresources)
        known.insert(entry.toMap().value(WebArchive::ResourceURLKey).toString());
    const WebDataSource source = dataSource();
    for (const WebResource& resource : source.subresources) {
        if (known.contains(resource.url) || resource.data.isEmpty() || resource.url.isEmpty())
            continue;
        WebResource added = resource;
        added.frameName.clear();
        // An address without a cached response gets an empty byte array.
        added.response = cachedResponses.value(resource.url).toByteArray();
        subresources.append(added.propertyList());
        known.insert(resource.url);
    }
    result.insert(WebArchive::SubresourcesKey, subresources);
    QVariantList frames;
    for (const QVariant& entry : archive.value(WebArchive::SubframeArchivesKey).toList()) {
        const QString name = entry.toMap().value(WebArchive::MainResourceKey).toMap().value(WebArchive::ResourceFrameNameKey).toString();
        // The children are rebuilt by each lookup, so the found frame is used at once and not kept
        // for the next turn. Entries without a name, or whose frame is not found, do not appear in
        // the result.
        WebFrame* frame = name.isEmpty() ? nullptr : findFrameNamed(name);
        if (frame)
            frames.append(frame->webArchiveDictionaryWithDictionary(entry.toMap(), cachedResponses));
    }
    result.insert(WebArchive::SubframeArchivesKey, frames);
    return result;
}

QString WebFrame::bodyInnerHTML()
{
    return evaluate(QStringLiteral("document.body ? document.body.innerHTML : ''")).toString();
}

QString WebFrame::documentElementOuterHTML()
{
    return evaluate(QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''")).toString();
}

// Takes the larger of the root's and the body's scroll size for each direction: a root of 800 by
// 600 with a body of 780 by 1400 gives 800 by 1400. If the script returns nothing, both sizes are
// 0.
QRectF WebFrame::documentBounds()
{
    const QVariantList size = evaluate(QStringLiteral(
        "[Math.max(document.documentElement.scrollWidth, document.body ? document.body.scrollWidth : 0),"
        " Math.max(document.documentElement.scrollHeight, document.body ? document.body.scrollHeight : 0)]")).toList();
    return QRectF(0, 0, size.value(0).toDouble(), size.value(1).toDouble());
}

QByteArray WebFrame::dataWithPDFInsideRect(const QRectF& rect)
{
    if (!isMainFrame() || rect.isEmpty())
        return {};
    const QPageLayout layout(QPageSize(rect.size(), QPageSize::Point), QPageLayout::Portrait, QMarginsF());
    struct State {
        QEventLoop loop;
        bool done = false;
        QByteArray pdf;
    };
    // Shared with the callback, which may arrive after the 30-second wait has ended and this
    // method has returned; the callback's own reference keeps the state alive until then.
    auto state = std::make_shared<State>();
    m_view->m_page->printToPdf([state](const QByteArray& data) {
        state->pdf = data;
        state->done = true;
        state->loop.quit();
    }, layout);
    QTimer::singleShot(30000, &state->loop, &QEventLoop::quit);
    // Quitting a loop that is not yet running has no effect, so a callback that has already come
    // must skip the wait. After a timeout the data is still empty, and that is what the caller
    // gets.
    if (!state->done)
        state->loop.exec();
    return state->pdf;
}

} // namespace platform
