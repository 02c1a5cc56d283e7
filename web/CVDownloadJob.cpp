/*
 * Turns a web address into a library item. A plain download starts first; if the response is HTML
 * it is dropped and an offscreen web view loads the page, which finishPage saves as a web archive
 * or PDF. Both ways create a placeholder item before the content is complete and share
 * m_originalURL, m_itemID and m_downloadDestination. Success clears the placeholder mark and
 * announces an import group; fail deletes the placeholder. Work runs on the main thread, and
 * objects that may be calling the job are deleted only after their call returns.
 */
#include "web/CVDownloadJob.h"

#include "exchange/CVImportInfo.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemContentService.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/pdf/PDFDocumentInfo.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/web/WebArchive.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebPreferences.h"
#include "platform/web/WebView.h"
#include "util/ApplicationExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

namespace {

platform::ManagedObjectContext* mainContext()
{
    return CVLibraryManager::sharedManager().managedObjectContext();
}

// Processes pending changes first, so undo actions registered on the way are removed with the
// rest. It empties the context's whole undo stack, not just what this job did.
void settle(platform::ManagedObjectContext* context)
{
    if (!context)
        return;
    context->processPendingChanges();
    if (platform::UndoManager* undo = context->undoManager())
        undo->removeAllActions();
}

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// 404 and 503 are failures; 304, or a status of 0, is not.
bool isHTTPFailure(int status) { return status >= 400 && status <= 599; }

// Types the engine does not name itself still count when the MIME database derives them from
// text/html. An unknown type name is not HTML.
bool showsAsHTML(const QString& mimeType)
{
    if (platform::WebView::canShowMIMETypeAsHTML(mimeType))
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    return type.isValid() && type.inherits(QStringLiteral("text/html"));
}

// The link as the user reads it: percent escapes decoded.
QString readableURLString(const QUrl& url)
{
    return QUrl::fromPercentEncoding(url.toEncoded());
}

// These errors share one domain and code; only the description and the extra values tell them
// apart. finishPage uses the domain to recognise an error that is already fit to show.
platform::Error jobError(const QString& description, const QVariantMap& extra = {})
{
    platform::Error error = platform::Error::make(CVDownloadJob::ErrorDomain, CVDownloadJob::ErrorCode, description);
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        error.setUserInfoValue(it.key(), it.value());
    return error;
}

// Counts in steps of 1024 with the familiar unit names: 5242880 bytes read "5.0 MB" in an English
// locale.
QString byteCountText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// The folder the job's item goes into: the target folder's own directory, or the type folder.
QString destinationFolder(CVGroup* target, int itemType)
{
    // A null target, or a group that is not a folder, fails the cast and falls through to the type
    // folder.
    if (auto* folder = dynamic_cast<CVFolder*>(target))
        return folder->absoluteFilename();
    return CVLibraryManager::sharedManager().libraryFolderPathForType(itemType);
}

} // namespace

// The job has to be owned by a shared pointer: start, cancel and finishPage call shared_from_this
// to stay alive.
std::shared_ptr<CVDownloadJob> CVDownloadJob::downloadJobForURL(const QUrl& url, CVGroup* targetGroup, int preferredAction)
{
    return std::make_shared<CVDownloadJob>(url, targetGroup, preferredAction);
}

CVDownloadJob::CVDownloadJob(const QUrl& url, CVGroup* targetGroup, int preferredAction)
    : m_originalURL(url)
    , m_targetGroup(targetGroup)
    , m_defaultAction(preferredAction)
{
    // The display form of a URL leaves out any password.
    setName(url.toDisplayString());
}

// The delegate is cleared first, so cancelling the download cannot report to it. The web view is a
// member and outlives this body, so its delegate pointers to the job are cleared here.
CVDownloadJob::~CVDownloadJob()
{
    m_delegate = nullptr;
    if (m_download)
        m_download->cancel();
    m_download.reset();
    if (m_offscreenWebView) {
        m_offscreenWebView->setFrameLoadDelegate(nullptr);
        m_offscreenWebView->setResourceLoadDelegate(nullptr);
        m_offscreenWebView->setPolicyDelegate(nullptr);
    }
}

// Looks the item up by its ID each time instead of keeping a pointer, because it can be deleted
// while the job runs. Callers must expect null.
CVItem* CVDownloadJob::item() const
{
    platform::ManagedObjectContext* context = mainContext();
    if (m_itemID.isNull() || !context)
        return nullptr;
    return dynamic_cast<CVItem*>(context->existingObjectWithID(m_itemID));
}

// The page title wins once known. Otherwise the path decides: "/" gives the host,
// "/files/report.pdf" gives "report.pdf", and "/files/", which has no last component, gives
// "Untitled".
QString CVDownloadJob::downloadDisplayName() const
{
    if (!m_title.isEmpty())
        return m_title;
    const QString path = m_originalURL.path();
    if (path == QLatin1String("/"))
        return m_originalURL.host();
    const QString last = QFileInfo(path).fileName();
    if (!path.isEmpty() && !last.isEmpty())
        return last;
    return platform::localizedString(QStringLiteral("Untitled"));
}

// -- Running

void CVDownloadJob::start()
{
    // Called from another thread, the job posts itself to the main thread; the captured pointer
    // keeps it alive until then.
    if (!platform::MainThread::isMainThread()) {
        std::shared_ptr<platform::Operation> self = shared_from_this();
        platform::MainThread::performLater([self] { self->start(); });
        return;
    }
    if (m_jobIsExecuting || m_jobIsFinished || isFinished())
        return;
    // A job cancelled before its start is finished here without running; cancel leaves that to
    // this call.
    if (isCancelled()) {
        setJobIsFinished(true);
        return;
    }
    startOnMainThread();
}

void CVDownloadJob::startOnMainThread()
{
    // Set before anything else, since cancel takes a null start date to mean the job never
    // started.
    m_startDate = QDateTime::currentDateTime();
    setJobIsExecuting(true);
    if (m_delegate)
        m_delegate->downloadJobWillStart(this);
    // A limit of 0 or less means no limit. The timer belongs to the job, so its callback cannot
    // outlast it.
    if (m_timeLimitMs > 0) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { timeLimitReached(); });
        m_timer->start(m_timeLimitMs);
    }
    // The scheme is checked before any request is made. The same test is applied again to
    // redirects, in both the download and the web view.
    if (!isWebScheme(m_originalURL)) {
        fail(jobError(platform::formatString(platform::localizedString(QStringLiteral("Only web links (http and https) are downloaded, not %@.")),
                                             m_originalURL.toDisplayString())));
        return;
    }
    m_download = std::make_unique<platform::WebDownload>(m_originalURL, static_cast<platform::WebDownloadDelegate*>(this));
    m_download->start();
}

// A timeout that arrives after the job has ended or failed is ignored. The limit is shown in
// seconds with up to three digits: 2500 ms reads "2.5", 30000 ms reads "30".
void CVDownloadJob::timeLimitReached()
{
    if (m_jobIsFinished || hasFailed())
        return;
    fail(jobError(platform::formatString(
        platform::localizedString(QStringLiteral("The page did not finish loading within %@ seconds.")),
        QString::number(m_timeLimitMs / 1000.0, 'g', 3))));
}

void CVDownloadJob::cancel()
{
    if (!platform::MainThread::isMainThread()) {
        std::shared_ptr<platform::Operation> self = shared_from_this();
        platform::MainThread::performLater([self] { self->cancel(); });
        return;
    }
    // The cancelled state is set before the download is stopped, so a didFail that results from
    // stopping it is ignored.
    platform::Operation::cancel();
    if (m_timer)
        m_timer->stop();
    if (m_download)
        m_download->cancel();
    releaseWebView();
    if (!m_jobIsExecuting && !m_jobIsFinished && !isFinished() && m_startDate.isNull()) {
        // Not yet started: the queue finishes it without running it.
        return;
    }
    setJobIsFinished(true);
}

// Only a real change to executing posts the start notification. The end is announced by
// setJobIsFinished, which clears the flag itself.
void CVDownloadJob::setJobIsExecuting(bool executing)
{
    if (m_jobIsExecuting == executing)
        return;
    m_jobIsExecuting = executing;
    setExecuting(executing);
    if (executing)
        platform::NotificationCenter::defaultCenter().postNotificationName(CVDownloadJobDidStartNotification, this);
}

// Works once: later calls, and calls with false, do nothing. The timer is stopped and the
// executing and finished states are updated before the delegate and observers hear of it, so they
// see a job that has ended.
void CVDownloadJob::setJobIsFinished(bool finished)
{
    if (!finished || m_jobIsFinished)
        return;
    // The job stays alive through its announcements, whoever lets it go on them.
    const std::shared_ptr<platform::Operation> self = weak_from_this().lock();
    m_jobIsFinished = true;
    if (m_timer)
        m_timer->stop();
    if (m_jobIsExecuting) {
        m_jobIsExecuting = false;
        setExecuting(false);
    }
    setFinished(true);
    if (m_delegate)
        m_delegate->downloadJobDidFinish(this);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVDownloadJobDidEndNotification, this);
}

// Cleans up and reports, but does not mark the job finished; after a failed save finishPage does
// that itself. The first error stays in m_error even if another follows.
void CVDownloadJob::fail(const platform::Error& error)
{
    if (m_jobIsFinished)
        return;
    if (m_error.isNull())
        m_error = error;
    if (m_timer)
        m_timer->stop();
    util::logLine(platform::formatString(QStringLiteral("Download of %@ failed: %@"), m_originalURL.toDisplayString(),
                                         error.localizedDescription()));
    if (m_download) {
        // Its own failure may be what brought the job here; it is let go once it has returned.
        m_download->cancel();
        // Ownership is given up here, so m_download is already empty when the delegate is told.
        // The guard turns null if the download is deleted by other means first.
        platform::WebDownload* download = m_download.release();
        QPointer<QObject> guard(download);
        platform::MainThread::performLater([guard] { delete guard.data(); });
    }
    releaseWebView();
    deletePlaceholder();
    if (m_delegate)
        m_delegate->downloadJobDidEncounterError(this, error);
}

// Clearing the ID makes item() return null from here on, so a second call finds nothing to delete.
void CVDownloadJob::deletePlaceholder()
{
    CVItem* placeholder = item();
    m_itemID = platform::ManagedObjectID();
    platform::ManagedObjectContext* context = mainContext();
    if (!placeholder || !context)
        return;
    // The path has to be read before the object is deleted.
    const QString path = placeholder->libraryAbsoluteFilename();
    context->deleteObject(placeholder);
    settle(context);
    // A half-saved page is not left behind; a plain download writes its file only when it is whole.
    if (!path.isEmpty() && CVLibraryManager::sharedManager().isPathInsideLibraryFolder(path) && QFileInfo::exists(path)
        && !m_downloadDestination.isEmpty() && path == m_downloadDestination)
        QFile::remove(path);
}

void CVDownloadJob::releaseWebView()
{
    if (!m_offscreenWebView)
        return;
    // Delegates are detached before loading stops, so the stop does not come back to the job as a
    // failed load.
    m_offscreenWebView->setFrameLoadDelegate(nullptr);
    m_offscreenWebView->setResourceLoadDelegate(nullptr);
    m_offscreenWebView->setPolicyDelegate(nullptr);
    m_offscreenWebView->stopLoading();
    if (m_finishingPage)
        return; // finishPage lets it go once its waits have returned
    // Callbacks of the view may be on the stack: it goes once they have returned.
    QPointer<platform::WebView> view(m_offscreenWebView.release());
    platform::MainThread::performLater([view] { delete view.data(); });
}

// -- The plain download

void CVDownloadJob::didReceiveResponse(platform::WebDownload* download, const platform::WebURLResponse& response)
{
    if (isHTTPFailure(response.statusCode)) {
        // An error page is no download: the job fails with the server's answer.
        download->cancel();
        fail(jobError(platform::formatString(platform::localizedString(QStringLiteral("The server answered with status %@.")),
                                             QString::number(response.statusCode)),
                      {{QStringLiteral("statusCode"), response.statusCode}}));
        return;
    }
    // After redirects this is the address that really answered, and the one the web view will
    // load.
    if (!response.url.isEmpty())
        m_originalURL = response.url;
    if (showsAsHTML(response.mimeType)) {
        download->cancel();
        // This checks only the length the server announced; a page without one goes on. A web
        // archive is measured again when its data is complete.
        if (m_maximumPageSize > 0 && response.expectedContentLength > m_maximumPageSize) {
            fail(jobError(platform::formatString(platform::localizedString(QStringLiteral("The page is larger than %@ and was not saved.")),
                                                 byteCountText(m_maximumPageSize))));
            return;
        }
        // The download is the caller of this method, so it cannot be deleted yet. Releasing it
        // empties m_download, so a later fail or cancel deals with the web view alone.
        platform::WebDownload* released = m_download.release();
        QPointer<QObject> guard(released);
        platform::MainThread::performLater([guard] { delete guard.data(); });
        startLoadingWebContent(response.expectedContentLength);
        return;
    }
    // An unknown length, given as a negative number, is passed on as 0.
    if (m_delegate)
        m_delegate->downloadJobWillDownloadDataOfLength(this, qMax<qint64>(response.expectedContentLength, 0));
}

// Chooses name, item type and folder in that order, since the type depends on the name and the
// folder can depend on the type. Every refusal cancels the download before failing the job.
void CVDownloadJob::decideDestinationWithSuggestedFilename(platform::WebDownload* download, const QString& suggested)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    CVLibrary* library = manager.library();
    // The server's name is one path component, made safe; "." and ".." name nothing.
    QString suggestedName = HSExtensions::stringSanitizedForFileName(QFileInfo(suggested).fileName());
    if (suggestedName == QLatin1String(".") || suggestedName == QLatin1String(".."))
        suggestedName.clear();
    QString filename;
    const QString preferred = m_importInfo ? HSExtensions::stringSanitizedForFileName(m_importInfo->preferredItemName()) : QString();
    // A preferred name without a suffix borrows the server's: "Annual report" and "x.pdf" make
    // "Annual report.pdf". "Report 1.2" already counts as having the suffix "2" and stays as it
    // is.
    if (!preferred.isEmpty()) {
        filename = preferred;
        const QString suffix = QFileInfo(suggestedName).suffix();
        if (QFileInfo(preferred).suffix().isEmpty() && !suffix.isEmpty())
            filename += QLatin1Char('.') + suffix;
    } else {
        filename = suggestedName;
    }
    // Sanitizing can leave nothing, so the host is tried next and a fixed word last; the name is
    // never empty after this.
    if (filename.isEmpty())
        filename = HSExtensions::stringSanitizedForFileName(m_originalURL.host());
    if (filename.isEmpty())
        filename = platform::localizedString(QStringLiteral("Untitled"));
    m_downloadedItemType = CVItemContentService::shared().itemTypeForFileAtPath(filename);
    // A type outside the known range is filed as a document, so the folder lookup gets a usable
    // type.
    if (m_downloadedItemType < CVNoteItemType || m_downloadedItemType > CVMaxItemType)
        m_downloadedItemType = CVDocumentItemType;
    const QString folder = destinationFolder(m_targetGroup, m_downloadedItemType);
    if (!library || !context || folder.isEmpty()) {
        download->cancel();
        fail(jobError(platform::localizedString(QStringLiteral("There is no open library to download into."))));
        return;
    }
    QDir().mkpath(folder);
    // The name is made unique only once the folder is known, as the check is against that folder's
    // contents.
    filename = HSExtensions::makeFilenameUniqueInDirectory(filename, folder);
    const QString path = QDir(folder).filePath(filename);
    // Checks the joined path, not just the name: the last component must still be the chosen name,
    // and the path must lie in both the folder and the library.
    if (QFileInfo(path).fileName() != filename || !HSExtensions::isPathInsideFolder(path, folder)
        || !manager.isPathInsideLibraryFolder(path)) {
        download->cancel();
        fail(jobError(platform::localizedString(QStringLiteral("Unable to save downloaded file.")), {{FilenameKey, filename}}));
        return;
    }
    download->setDestination(path, false);
    CVItem* placeholder = CVItem::placeholderItemWithItemType(m_downloadedItemType, filename, QString(), context);
    if (!placeholder) {
        download->cancel();
        fail(jobError(platform::localizedString(QStringLiteral("Unable to save downloaded file.")), {{FilenameKey, filename}}));
        return;
    }
    if (auto* targetFolder = dynamic_cast<CVFolder*>(m_targetGroup))
        placeholder->setFolder(targetFolder);
    if (CVLibraryGroup* libraryGroup = library->libraryGroup())
        libraryGroup->addItemsObject(placeholder);
    if (m_targetGroup && m_targetGroup->canAcceptNewItems())
        m_targetGroup->addItemsObject(placeholder);
    // Until the ID is stored here item() finds nothing, so the failures above have no placeholder
    // to delete.
    settle(context);
    m_itemID = placeholder->objectID();
}

// Records where the file really is. deletePlaceholder removes a file only if its path equals this
// one.
void CVDownloadJob::didCreateDestination(platform::WebDownload*, const QString& path)
{
    m_downloadDestination = path;
}

void CVDownloadJob::didReceiveDataOfLength(platform::WebDownload*, qint64 length)
{
    if (m_delegate)
        m_delegate->downloadJobDidUpdateProgress(this, double(length));
}

QUrl CVDownloadJob::willSendRequest(platform::WebDownload*, const QUrl& url)
{
    if (!isWebScheme(url)) {
        // The failure is posted for later because fail cancels and releases the download that is
        // making this call. The weak pointer lets the job go meanwhile, in which case nothing
        // happens. The empty URL refuses the request.
        const QUrl refused = url;
        std::weak_ptr<platform::Operation> weak = weak_from_this();
        platform::MainThread::performLater([weak, refused] {
            if (auto self = std::static_pointer_cast<CVDownloadJob>(weak.lock()))
                self->fail(jobError(platform::formatString(
                    platform::localizedString(QStringLiteral("The server sent the download to %@, which is not a web link.")),
                    refused.toDisplayString())));
        });
        return QUrl();
    }
    if (url != m_originalURL)
        m_originalURL = url;
    return url;
}

void CVDownloadJob::didFinish(platform::WebDownload*)
{
    CVItem* downloaded = item();
    platform::ManagedObjectContext* context = mainContext();
    // The placeholder may have been deleted while the data came in; then there is no item to
    // complete and the job fails.
    if (!downloaded || !context) {
        fail(jobError(platform::localizedString(QStringLiteral("Unable to save downloaded file.")),
                      {{FilenameKey, QFileInfo(m_downloadDestination).fileName()}}));
        return;
    }
    if (m_timer)
        m_timer->stop();
    downloaded->setIsPlaceholder(false);
    downloaded->invalidateSize();
    // The address goes in first; addImportInfoToItem then replaces it if the import information
    // brings comments of its own.
    downloaded->setComments(readableURLString(m_originalURL));
    settle(context);
    addImportInfoToItem();
    CVImportGroup* group = CVImportGroup::importGroupWithDataType(12, {downloaded});
    // The group is settled before it is announced, so observers receive it with its changes
    // processed. The job is marked finished last.
    settle(context);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVWebLinkImportDidEndNotification, group);
    setJobIsFinished(true);
}

void CVDownloadJob::didFail(platform::WebDownload*, const platform::Error& error)
{
    // Stopping the download can report an error of its own; for a cancelled job that is no
    // failure.
    if (isCancelled())
        return;
    fail(error);
}

// -- The page

void CVDownloadJob::startLoadingWebContent(qint64 expectedLength)
{
    // Announces a length of 1 for now; the web view's main response reports the expected length
    // later.
    if (m_delegate)
        m_delegate->downloadJobWillDownloadDataOfLength(this, 1);
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Asking for the object tells an unset size from a stored 0. Unset values give 640 by 100; a
    // stored width of 50 is raised to 100 below.
    const double width = defaults.objectForKey(QStringLiteral("WebPDFMinWidth")).isValid()
        ? defaults.doubleForKey(QStringLiteral("WebPDFMinWidth")) : 640.0;
    const double height = defaults.objectForKey(QStringLiteral("WebPDFMinHeight")).isValid()
        ? defaults.doubleForKey(QStringLiteral("WebPDFMinHeight")) : 100.0;
    m_offscreenWebView = std::make_unique<platform::WebView>();
    // With this attribute show() makes Qt treat the view as visible and lay it out, yet no window
    // appears.
    m_offscreenWebView->setAttribute(Qt::WA_DontShowOnScreen);
    m_offscreenWebView->resize(int(qMax(width, 100.0)), int(qMax(height, 100.0)));
    platform::WebPreferences* preferences = platform::WebPreferences::preferencesWithIdentifier(PreferencesIdentifier);
    preferences->setShouldPrintBackgrounds(true);
    preferences->setCacheModel(0);
    preferences->setPlugInsEnabled(false);
    preferences->setJavaScriptEnabled(false);
    preferences->setJavaEnabled(false);
    m_offscreenWebView->setPreferences(preferences);
    m_offscreenWebView->setMediaStyle(QStringLiteral("screen"));
    // The delegates are set before the request is made, so the first callbacks are not missed.
    m_offscreenWebView->setFrameLoadDelegate(this);
    m_offscreenWebView->setResourceLoadDelegate(this);
    m_offscreenWebView->setPolicyDelegate(this);
    m_offscreenWebView->show();
    m_offscreenWebView->mainFrame()->loadRequest(m_originalURL);
}

// Marks the page's own request with a fixed identifier, so didReceiveResponse can tell its length
// from those of images and style sheets.
QVariant CVDownloadJob::identifierForInitialRequest(platform::WebView*, const QUrl& url)
{
    return url == m_originalURL ? QVariant(MainRequestIdentifier) : QVariant(url);
}

QUrl CVDownloadJob::willSendRequest(platform::WebView*, const QVariant&, const QUrl& url)
{
    return url;
}

void CVDownloadJob::didReceiveResponse(platform::WebView*, const QVariant& identifier, const platform::WebURLResponse& response)
{
    if (!response.url.isEmpty()) {
        // Each response is archived under its URL for saveAsWebArchiveToFile, which adds them to
        // the archive. A later response for the same URL replaces the earlier one.
        const QVariantMap archived{{QStringLiteral("URL"), response.url.toString()},
                                   {QStringLiteral("MIMEType"), response.mimeType},
                                   {QStringLiteral("expectedContentLength"), response.expectedContentLength},
                                   {QStringLiteral("statusCode"), response.statusCode},
                                   {QStringLiteral("textEncodingName"), response.textEncodingName}};
        const QByteArray data = platform::KeyedArchiver::archivedDataWithRootObject(archived);
        if (!data.isEmpty())
            m_cachedResponses.insert(response.url.toString(), data);
    }
    // Only the main request sets the length for the progress, never below 1 even when the length
    // is unknown.
    if (identifier.toString() == MainRequestIdentifier && !isHTTPFailure(response.statusCode) && m_delegate)
        m_delegate->downloadJobWillDownloadDataOfLength(this, qMax<qint64>(response.expectedContentLength, 1));
}

void CVDownloadJob::didReceiveTitle(platform::WebView*, const QString& title, platform::WebFrame* frame)
{
    // Titles of subframes are ignored. The title later serves as display name, file name and PDF
    // title.
    if (frame && frame->isMainFrame())
        m_title = title;
}

void CVDownloadJob::didReceiveServerRedirect(platform::WebView*, const QUrl& url, platform::WebFrame*)
{
    if (!isWebScheme(url)) {
        fail(jobError(platform::formatString(
            platform::localizedString(QStringLiteral("The server sent the download to %@, which is not a web link.")),
            url.toDisplayString())));
        return;
    }
    // Keeping the address current lets decidePolicyForMIMEType recognise the page after the
    // redirect.
    m_originalURL = url;
}

// The view requests the page a second time, so its type can differ from what the download was
// told. Other resources are let through whatever their type; the page itself must still be HTML,
// or neither kind of file can be made from it.
platform::WebPolicyDecision CVDownloadJob::decidePolicyForMIMEType(platform::WebView* view, const QString& mimeType,
                                                                   const QUrl& url, platform::WebFrame*)
{
    if (url != m_originalURL || showsAsHTML(mimeType))
        return platform::WebPolicyDecision::Use;
    if (view)
        view->stopLoading();
    const QString description = m_defaultAction == WebArchive
        ? platform::localizedString(QStringLiteral("Unable to save as a web archive."))
        : platform::localizedString(QStringLiteral("Unable to save as a PDF."));
    fail(jobError(description, {{MIMETypeKey, mimeType}}));
    return platform::WebPolicyDecision::Ignore;
}

void CVDownloadJob::didFailProvisionalLoad(platform::WebView*, const platform::Error& error, platform::WebFrame* frame)
{
    // A failed subframe does not fail the job. An error without a frame counts as the page's own.
    if (frame && !frame->isMainFrame())
        return;
    // These two codes follow from stopping the load or from the policy decision, not from a fault
    // of the page.
    if (error.code() == platform::WebErrorCancelled || error.code() == platform::WebErrorFrameLoadInterruptedByPolicyChange)
        return;
    fail(error);
}

void CVDownloadJob::didFailLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame)
{
    didFailProvisionalLoad(view, error, frame);
}

// Acts only when the main frame is done and the view loads nothing more, so images and style
// sheets are in. The second test keeps a late callback, or one arriving during the saves, from
// starting finishPage again.
void CVDownloadJob::didFinishLoad(platform::WebView* view, platform::WebFrame* frame)
{
    if (!view || view != m_offscreenWebView.get() || !frame || !frame->isMainFrame() || view->isLoading())
        return;
    if (isCancelled() || m_jobIsFinished || hasFailed() || m_finishingPage)
        return;
    finishPage();
}

void CVDownloadJob::finishPage()
{
    // While this is set releaseWebView stops the view but does not destroy it, so the saves can go
    // on using it. The pointer to self likewise keeps the job alive through their waits.
    m_finishingPage = true;
    const std::shared_ptr<platform::Operation> self = shared_from_this();
    if (m_delegate)
        m_delegate->downloadJobWillStartWritingFile(this);
    platform::WebView* view = m_offscreenWebView.get();
    if (!view->mainFrameURL().isEmpty())
        m_originalURL = view->mainFrameURL();

    // The name: the one asked for, else the page's title, else the host.
    QString base = m_importInfo ? m_importInfo->preferredItemName() : QString();
    if (base.isEmpty()) {
        const QString trimmed = m_title.trimmed();
        if (!trimmed.isEmpty())
            base = HSExtensions::fileSystemRepresentationString(HSExtensions::stringSanitizedForFileName(trimmed));
    }
    if (base.trimmed().isEmpty())
        base = m_originalURL.host();
    // Sanitized once to see whether a usable name remains, and again below after the extension is
    // added.
    base = HSExtensions::stringSanitizedForFileName(base);
    if (base.isEmpty())
        base = platform::localizedString(QStringLiteral("Untitled"));
    if (m_defaultAction == WebArchive)
        base += QStringLiteral(".webarchive");
    else if (m_defaultAction == PDF)
        base += QStringLiteral(".pdf");
    base = HSExtensions::stringSanitizedForFileName(base);

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    platform::ManagedObjectContext* context = manager.managedObjectContext();
    CVLibrary* library = manager.library();
    const QString folder = destinationFolder(m_targetGroup, CVWebPageItemType);
    // Lets the view go if the job ended while m_finishingPage held it back. Call it after the
    // job's final state is set, as it does nothing else for a job still running.
    auto finishWithView = [this] {
        m_finishingPage = false;
        if (m_offscreenWebView && (m_jobIsFinished || hasFailed() || isCancelled()))
            releaseWebView();
    };
    if (!library || !context || folder.isEmpty()) {
        // The flag is cleared before fail, so that the releaseWebView inside it really gives up
        // the view.
        m_finishingPage = false;
        fail(jobError(platform::localizedString(QStringLiteral("There is no open library to download into."))));
        return;
    }
    QDir().mkpath(folder);
    const QString filename = HSExtensions::makeFilenameUniqueInDirectory(base, folder);
    const QString path = QDir(folder).filePath(filename);
    if (!HSExtensions::isPathInsideFolder(path, folder) || !manager.isPathInsideLibraryFolder(path)) {
        m_finishingPage = false;
        fail(jobError(platform::localizedString(QStringLiteral("Unable to save downloaded file.")), {{FilenameKey, filename}}));
        return;
    }

    settle(context);
    CVItem* placeholder = CVItem::placeholderItemWithItemType(CVWebPageItemType, filename, QString(), context);
    if (!placeholder) {
        m_finishingPage = false;
        fail(jobError(platform::localizedString(QStringLiteral("Unable to save downloaded file.")), {{FilenameKey, filename}}));
        return;
    }
    if (auto* targetFolder = dynamic_cast<CVFolder*>(m_targetGroup))
        placeholder->setFolder(targetFolder);
    if (m_targetGroup && m_targetGroup->canAcceptNewItems())
        m_targetGroup->addItemsObject(placeholder);
    if (CVLibraryGroup* libraryGroup = library->libraryGroup())
        libraryGroup->addItemsObject(placeholder);
    settle(context);
    // The ID and the path are stored before the saves: a failure meanwhile needs both to clean up,
    // and saveAsPDFToFile sets view options on the item.
    m_itemID = placeholder->objectID();
    m_downloadDestination = path;

    platform::Error saveError;
    bool saved = false;
    if (m_defaultAction == WebArchive)
        saved = saveAsWebArchiveToFile(path, &saveError);
    else if (m_defaultAction == PDF)
        saved = saveAsPDFToFile(path, &saveError);
    // The saves wait for the engine: the job may have been stopped, or have run out of time, meanwhile.
    if (isCancelled() || hasFailed() || m_jobIsFinished) {
        // The save may have written its file after the job was stopped, so it is removed here. A
        // failed job has already deleted its placeholder in fail; a cancelled one does so now.
        if (saved || QFileInfo::exists(path))
            QFile::remove(path);
        if (!hasFailed())
            deletePlaceholder();
        finishWithView();
        return;
    }
    CVItem* made = item();
    if (!saved || !made) {
        // Errors from the job's own domain are reported as they are. Others, and a save that gave
        // no error, get the general message with the original text as the reason.
        if (saveError.isNull() || saveError.domain() != ErrorDomain)
            saveError = jobError(platform::localizedString(QStringLiteral("Unable to save downloaded file.")),
                                 {{FilenameKey, filename},
                                  {platform::Error::LocalizedFailureReasonKey, saveError.localizedDescription()}});
        QFile::remove(path);
        m_finishingPage = false;
        fail(saveError);
        finishWithView();
        // A page that could not be written ends its job; its row keeps the reason.
        setJobIsFinished(true);
        return;
    }
    made->setExtensionHidden(true);
    made->setIsPlaceholder(false);
    made->invalidateSize();
    settle(context);
    CVImportGroup* group = nullptr;
    // Only items not saved as a web archive get the address as a comment.
    if (m_defaultAction == WebArchive) {
        group = CVImportGroup::importGroupWithDataType(5, {made});
    } else {
        made->setComments(readableURLString(m_originalURL));
        group = CVImportGroup::importGroupWithDataType(11, {made});
    }
    settle(context);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVWebLinkImportDidEndNotification, group);
    // Runs after the address is set, so comments from the import information take its place.
    addImportInfoToItem();
    if (m_delegate)
        m_delegate->downloadJobDidFinishWritingFile(this);
    // The order matters: the view is released only once the job counts as finished, which
    // finishWithView tests.
    m_finishingPage = false;
    setJobIsFinished(true);
    finishWithView();
}

bool CVDownloadJob::saveAsWebArchiveToFile(const QString& path, platform::Error* error)
{
    platform::WebFrame* frame = m_offscreenWebView->mainFrame();
    const platform::WebArchive page = frame->webArchive(error);
    // Creating the archive can wait for the engine, so the view is checked again before going on.
    if (!page.isValid() || !m_offscreenWebView)
        return false;
    // Completes the engine's archive with the responses collected during loading, then rebuilds it
    // from the resulting dictionary.
    const QVariantMap completed = frame->webArchiveDictionaryWithDictionary(page.propertyList(), m_cachedResponses);
    const platform::WebArchive archive = platform::WebArchive::fromPropertyList(completed);
    const QByteArray data = archive.data();
    // The limit applies to the whole archive, resources included, so a small page with large
    // images can exceed it. A size equal to the limit passes.
    if (m_maximumPageSize > 0 && data.size() > m_maximumPageSize) {
        if (error)
            *error = jobError(platform::formatString(platform::localizedString(QStringLiteral("The page is larger than %@ and was not saved.")),
                                                     byteCountText(m_maximumPageSize)));
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no partial file at path. Empty data counts as a failure before anything is opened.
    QSaveFile file(path);
    if (data.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = platform::Error::make(ErrorDomain, ErrorCode, file.errorString());
        return false;
    }
    return true;
}

bool CVDownloadJob::saveAsPDFToFile(const QString& path, platform::Error* error)
{
    platform::WebFrame* frame = m_offscreenWebView->mainFrame();
    if (frame->isFrameset()) {
        if (error)
            *error = jobError(platform::localizedString(QStringLiteral("Saving pages with frames is not supported.")),
                              {{FailingURLStringKey, m_originalURL.toString()}});
        return false;
    }
    // The whole page on one sheet: the view takes the laid-out document's size, then the document is
    // printed on a page as large as it is (CSS pixels are 3/4 of a point).
    QRectF bounds = frame->documentBounds();
    // Returns without an error; finishPage then supplies the general message.
    if (bounds.isEmpty() || !m_offscreenWebView)
        return false;
    // The width is never reduced, only widened to fit the document. Resizing can reflow the page,
    // so its bounds are read again below.
    m_offscreenWebView->resize(qMax(m_offscreenWebView->width(), int(bounds.width())), int(bounds.height()));
    const QRectF laidOut = frame->documentBounds();
    if (!laidOut.isEmpty())
        bounds = laidOut;
    if (!m_offscreenWebView)
        return false;
    // A little room below keeps rounding from starting a second page.
    const QRectF sheet(0, 0, bounds.width() * 0.75, bounds.height() * 0.75 + 8);
    // A page laid out at 800 by 1200 pixels gives a sheet of 600 by 908 points: three quarters of
    // each side, plus 8 below.
    const QByteArray pdf = frame->dataWithPDFInsideRect(sheet);
    if (pdf.isEmpty() || !m_offscreenWebView) {
        if (error)
            *error = jobError(platform::localizedString(QStringLiteral("Unable to save downloaded file.")));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        if (error)
            *error = platform::Error::make(ErrorDomain, ErrorCode, file.errorString());
        return false;
    }
    // The creator, title and address in the document information let the PDF be known as a web page's.
    platform::Error infoError;
    // Missing document information does not fail the save; it is only logged and the PDF stays.
    if (!platform::writePDFDocumentInfoFields(path, HSExtensions::applicationName(), m_title, m_originalURL.toString(), &infoError))
        util::logLine(platform::formatString(QStringLiteral("Unable to set the document information of %@: %@"), path,
                                             infoError.localizedDescription()));
    if (CVItem* made = item()) {
        // The dictionary is read, extended and stored again, so its other entries are kept.
        QVariantMap data = made->userDataDictionary();
        data.insert(QStringLiteral("displayMode"), 1);
        data.insert(QStringLiteral("scaleFactor"), 1.0);
        made->setUserDataDictionary(data);
    }
    return true;
}

// Adds what the import information holds to the finished item. Without any it only settles the
// context.
void CVDownloadJob::addImportInfoToItem()
{
    CVItem* made = item();
    platform::ManagedObjectContext* context = mainContext();
    if (!made || !context)
        return;
    if (m_importInfo) {
        QList<CVTag*> tags;
        for (const QString& name : m_importInfo->tagNames()) {
            // A tag is created only if none of that name exists, so repeated imports share one
            // tag.
            CVTag* tag = CVTag::existingTagWithName(name);
            if (!tag)
                tag = CVTag::tagWithName(name);
            if (tag)
                tags << tag;
        }
        if (!tags.isEmpty())
            made->addTags(tags);
        // A label of 0, a rating of 0 and empty comments count as not given and leave the item's
        // values alone.
        if (m_importInfo->label())
            made->setLabel(m_importInfo->label());
        if (m_importInfo->rating() > 0.0)
            made->setRating(m_importInfo->rating());
        if (!m_importInfo->comments().isEmpty())
            made->setComments(m_importInfo->comments());
    }
    settle(context);
}
