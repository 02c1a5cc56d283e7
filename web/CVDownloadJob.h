#pragma once

#include "platform/core/Error.h"
#include "platform/core/Operation.h"
#include "platform/web/WebDelegates.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/web/WebDownload.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class CVDownloadJob;
class CVGroup;
class CVImportInfo;
class CVItem;
class QTimer;

namespace platform {
class WebView;
}

// What a download job tells the object following it (its activity row). Every call is optional and is
// made on the main thread.
class CVDownloadJobDelegate {
public:
    virtual ~CVDownloadJobDelegate() = default;
    virtual void downloadJobWillStart(CVDownloadJob*) {}
    // A total is known: the file's announced length (0 when the server announces none), or 1 when the
    // page begins to render.
    virtual void downloadJobWillDownloadDataOfLength(CVDownloadJob*, qint64 length) {}
    // bytes more arrived.
    virtual void downloadJobDidUpdateProgress(CVDownloadJob*, double bytes) {}
    // The job failed: it stays listed, and its placeholder is gone, until it is stopped (cancelled).
    virtual void downloadJobDidEncounterError(CVDownloadJob*, const platform::Error& error) {}
    virtual void downloadJobWillStartWritingFile(CVDownloadJob*) {}
    virtual void downloadJobDidFinishWritingFile(CVDownloadJob*) {}
    virtual void downloadJobDidFinish(CVDownloadJob*) {}
};

// One web link brought into the library as one new item: a plain file when the link is not a web page,
// otherwise the rendered page kept as a web archive (with what it loaded: images, style sheets, frames)
// or as a one-page PDF, as the job's action says. A placeholder item stands in the library while the job
// runs; it becomes the item when the job succeeds and goes when it fails.
//
// Only http and https are fetched, also after redirects. A failure (refused scheme, an answer of 400 to
// 599, the time limit, a page larger than the size limit, a page that never finishes loading, a file that
// cannot be written) leaves no item and reaches the delegate with its reason; the job then waits, listed,
// until it is cancelled, but for a loaded page that could not be written, whose job ends (its row keeps
// the reason). Server-chosen names become one sanitised path component inside the item's folder.
// The captured page runs no scripts or plug-ins; what is kept is shown later, also without scripts,
// through the stored-content scheme.
//
// A concurrent operation for CVDownloadManager's queue; all its work happens on the main thread.
class CVDownloadJob : public platform::Operation,
                      private platform::WebDownloadDelegate,
                      private platform::WebFrameLoadDelegate,
                      private platform::WebResourceLoadDelegate,
                      private platform::WebPolicyDelegate {
public:
    // Same codes as CVImportInfo::WebLinkImportAction and the setting "DefaultWebLinkDragAction".
    enum Action : int { Bookmark = 0, WebArchive = 1, PDF = 2 };

    static inline const QString CVDownloadJobDidStartNotification = QStringLiteral("CVDownloadJobDidStartNotification");
    static inline const QString CVDownloadJobDidEndNotification = QStringLiteral("CVDownloadJobDidEndNotification");
    // Object: the new CVImportGroup.
    static inline const QString CVWebLinkImportDidEndNotification = QStringLiteral("CVWebLinkImportDidEndNotification");
    static inline const QString ErrorDomain = QStringLiteral("Download Job");
    static constexpr qint64 ErrorCode = 1000;
    static inline const QString MIMETypeKey = QStringLiteral("MIME type");
    static inline const QString FilenameKey = QStringLiteral("filename");
    static inline const QString FailingURLStringKey = QStringLiteral("NSErrorFailingURLStringKey");
    static inline const QString PreferencesIdentifier = QStringLiteral("CorvaleDownload");
    static inline const QString MainRequestIdentifier = QStringLiteral("CVDownloadJobMainRequestIdentifier");

    // Defaults of the limits below.
    static constexpr int DefaultTimeLimitMs = 120000;
    static constexpr qint64 DefaultMaximumPageSize = qint64(256) << 20;

    // A job for url into targetGroup (may be null: the library group only) by action.
    static std::shared_ptr<CVDownloadJob> downloadJobForURL(const QUrl& url, CVGroup* targetGroup, int preferredAction);
    CVDownloadJob(const QUrl& url, CVGroup* targetGroup, int preferredAction);
    ~CVDownloadJob() override;

    // The request whose name, tags, label, rating and comments the new item gets; kept for the job's life.
    std::shared_ptr<CVImportInfo> importInfo() const { return m_importInfo; }
    void setImportInfo(const std::shared_ptr<CVImportInfo>& info) { m_importInfo = info; }
    // Not owned; the delegate clears itself before it goes.
    CVDownloadJobDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVDownloadJobDelegate* delegate) { m_delegate = delegate; }

    // The link; after redirects, the address finally fetched.
    QUrl originalURL() const { return m_originalURL; }
    CVGroup* targetGroup() const { return m_targetGroup; }
    int defaultAction() const { return m_defaultAction; }
    void setDefaultAction(int action) { m_defaultAction = action; }
    QDateTime startDate() const { return m_startDate; }
    QString title() const { return m_title; }
    QString downloadDestination() const { return m_downloadDestination; }
    // The placeholder while the job runs, then the item made; null before, and after a failure.
    CVItem* item() const;
    // The failure the job met, or null.
    platform::Error error() const { return m_error; }
    bool hasFailed() const { return !m_error.isNull(); }

    // The name the activity row shows: the title, else the last path component, else the host (for "/"),
    // else "Untitled".
    QString downloadDisplayName() const;

    // Limits of one run (set before the job starts): the whole run from start to the saved file, and the
    // largest page (its main resource, or the archive kept of it) that is captured.
    int timeLimitMs() const { return m_timeLimitMs; }
    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }
    qint64 maximumPageSize() const { return m_maximumPageSize; }
    void setMaximumPageSize(qint64 bytes) { m_maximumPageSize = bytes; }

    // Operation.
    bool isConcurrent() const override { return true; }
    void start() override;
    void cancel() override;

private:
    // Implemented in CVDownloadJob.cpp.
    void startOnMainThread();
    void startLoadingWebContent(qint64 expectedLength);
    void finishPage();
    bool saveAsWebArchiveToFile(const QString& path, platform::Error* error);
    bool saveAsPDFToFile(const QString& path, platform::Error* error);
    void addImportInfoToItem();
    void fail(const platform::Error& error);
    void deletePlaceholder();
    void releaseWebView();
    void setJobIsExecuting(bool executing);
    void setJobIsFinished(bool finished);
    void timeLimitReached();

    // WebDownloadDelegate.
    void didReceiveResponse(platform::WebDownload* download, const platform::WebURLResponse& response) override;
    void decideDestinationWithSuggestedFilename(platform::WebDownload* download, const QString& filename) override;
    void didCreateDestination(platform::WebDownload* download, const QString& path) override;
    void didReceiveDataOfLength(platform::WebDownload* download, qint64 length) override;
    QUrl willSendRequest(platform::WebDownload* download, const QUrl& url) override;
    void didFinish(platform::WebDownload* download) override;
    void didFail(platform::WebDownload* download, const platform::Error& error) override;
    // WebFrameLoadDelegate.
    void didReceiveTitle(platform::WebView* view, const QString& title, platform::WebFrame* frame) override;
    void didReceiveServerRedirect(platform::WebView* view, const QUrl& url, platform::WebFrame* frame) override;
    void didFinishLoad(platform::WebView* view, platform::WebFrame* frame) override;
    void didFailProvisionalLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame) override;
    void didFailLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame) override;
    // WebResourceLoadDelegate.
    QVariant identifierForInitialRequest(platform::WebView* view, const QUrl& url) override;
    QUrl willSendRequest(platform::WebView* view, const QVariant& identifier, const QUrl& url) override;
    void didReceiveResponse(platform::WebView* view, const QVariant& identifier,
                            const platform::WebURLResponse& response) override;
    // WebPolicyDelegate.
    platform::WebPolicyDecision decidePolicyForMIMEType(platform::WebView* view, const QString& mimeType,
                                                        const QUrl& url, platform::WebFrame* frame) override;

    QUrl m_originalURL;
    CVGroup* m_targetGroup = nullptr;
    int m_defaultAction = WebArchive;
    std::shared_ptr<CVImportInfo> m_importInfo;
    CVDownloadJobDelegate* m_delegate = nullptr;
    QDateTime m_startDate;
    bool m_jobIsExecuting = false;
    bool m_jobIsFinished = false;
    QString m_title;
    std::unique_ptr<platform::WebDownload> m_download;
    QString m_downloadDestination;
    int m_downloadedItemType = 2;
    std::unique_ptr<platform::WebView> m_offscreenWebView;
    QVariantMap m_cachedResponses;
    platform::ManagedObjectID m_itemID;
    platform::Error m_error;
    int m_timeLimitMs = DefaultTimeLimitMs;
    qint64 m_maximumPageSize = DefaultMaximumPageSize;
    std::unique_ptr<QTimer> m_timer;
    bool m_finishingPage = false;
};
