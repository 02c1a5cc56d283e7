#pragma once

#include "platform/core/Operation.h"
#include "platform/store/ManagedObjectID.h"
#include "platform/web/WebDelegates.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <memory>

class CVGenerateWebThumbnailsJob;
class CVItem;

namespace platform {
class Timer;
class WebView;
} // namespace platform

// What a web thumbnails job tells the one watching it (its activity row), on the main thread, and only
// the calls the delegate answers.
class CVWebThumbnailsJobDelegate {
public:
    enum class Callback { WillProcessItems, DidStartThumbnailForItem, DidFinishThumbnailForItem, DidEnd };
    virtual ~CVWebThumbnailsJobDelegate() = default;
    virtual bool answersCallback(Callback callback) const = 0;
    virtual void webThumbnailsJobWillProcessItems(CVGenerateWebThumbnailsJob*, qsizetype) {}
    virtual void webThumbnailsJobDidStartThumbnailForItem(CVGenerateWebThumbnailsJob*, CVItem*) {}
    virtual void webThumbnailsJobDidFinishThumbnailForItem(CVGenerateWebThumbnailsJob*, CVItem*) {}
    virtual void webThumbnailsJobDidEnd(CVGenerateWebThumbnailsJob*) {}
};

// Renders thumbnails of web pages for bookmark items (and web archives after an import): each page is
// loaded in an offscreen web view of its own job, laid out, taken as PDF, and its top drawn onto a white
// card with a drop shadow (512 x 512, the page 416 wide, a page taller than wide cropped and fading out
// over its bottom 48 points), which goes to the thumbnail cache. One item at a time; items already cached,
// bookmarks that are not http or https, unreachable hosts, error answers (400 to 599, and 304) for the
// page itself, content that is no HTML, failed loads, pages that stay empty after 3 reloads, framesets and
// pages that time out are skipped (logged while "DebugWebThumbnails" is on). Stored web archives are shown
// through the stored-content scheme, never from file://; the view runs no plug-ins and exists only while
// the job renders.
//
// A concurrent operation on the cache's web thumbnails queue: start() hands the work to the main thread,
// where the view, every callback, the drawing and the cache calls run.
class CVGenerateWebThumbnailsJob : public platform::Operation,
                                   private platform::WebFrameLoadDelegate,
                                   private platform::WebResourceLoadDelegate,
                                   private platform::WebPolicyDelegate {
public:
    static inline const QString CVDebugWebThumbnailsKey = QStringLiteral("DebugWebThumbnails");
    static inline const QString PreferencesIdentifier = QStringLiteral("CorvaleIcons");
    static constexpr int MaximumReloads = 3;
    static constexpr double ReloadTimeout = 10.0; // seconds
    // A first load that neither finishes nor fails in this time is given up as well.
    static constexpr double LoadTimeout = 60.0;
    static constexpr int CardSize = 512;
    static constexpr int PageWidth = 416;
    static constexpr int FadeHeight = 48;

    static std::shared_ptr<CVGenerateWebThumbnailsJob> generateWebThumbnailOperationForItems(const QList<CVItem*>& items);
    ~CVGenerateWebThumbnailsJob() override;

    QList<platform::ManagedObjectID> itemIDs() const { return m_itemIDs; }
    QList<CVItem*> items() const { return m_items; }
    CVItem* currentItem() const { return m_currentItem; }
    QUrl originalURL() const { return m_originalURL; }
    CVWebThumbnailsJobDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVWebThumbnailsJobDelegate* delegate) { m_delegate = delegate; }
    bool jobIsExecuting() const { return m_jobIsExecuting; }
    bool jobIsFinished() const { return m_jobIsFinished; }

    void start() override;
    bool isConcurrent() const override { return true; }
    void cancel() override;

    // The card of a page image (any size): see the class comment. isAlias adds the alias badge.
    static QImage thumbnailCardForPage(const QImage& page, bool isAlias = false);
    // The card of the PDF's first page (the page taken from the laid-out document).
    static QImage thumbnailCardForPDF(const QByteArray& pdf, bool isAlias = false);

private:
    CVGenerateWebThumbnailsJob() = default;
    void begin();
    void generateThumbnailForItem(qsizetype index);
    void loadRequest(const QUrl& url);
    void startNextItem();
    void skipItem(const QString& logFormat);
    void setJobIsFinished();
    void startTimeoutTimer(double seconds);
    void stopTimeoutTimer();
    void capturePage();
    void releaseWebView();
    void log(const QString& format) const;
    bool currentItemIsGone() const;
    bool answers(CVWebThumbnailsJobDelegate::Callback callback) const
    {
        return m_delegate && m_delegate->answersCallback(callback);
    }

    // Web view delegates.
    void didStartProvisionalLoad(platform::WebView* view, platform::WebFrame* frame) override;
    void didFinishLoad(platform::WebView* view, platform::WebFrame* frame) override;
    void didFailProvisionalLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame) override;
    void didFailLoad(platform::WebView* view, const platform::Error& error, platform::WebFrame* frame) override;
    QVariant identifierForInitialRequest(platform::WebView* view, const QUrl& url) override;
    void didReceiveResponse(platform::WebView* view, const QVariant& identifier,
                            const platform::WebURLResponse& response) override;
    platform::WebPolicyDecision decidePolicyForMIMEType(platform::WebView* view, const QString& mimeType,
                                                        const QUrl& url, platform::WebFrame* frame) override;
    platform::WebPolicyDecision decidePolicyForNewWindowAction(platform::WebView* view,
                                                               const platform::WebNavigationAction& action,
                                                               const QString& frameName) override;

    QList<platform::ManagedObjectID> m_itemIDs;
    QList<CVItem*> m_items;
    CVItem* m_currentItem = nullptr;
    qsizetype m_currentIndex = -1;
    QUrl m_originalURL;
    std::unique_ptr<platform::WebView> m_offscreenWebView;
    bool m_jobIsExecuting = false;
    bool m_jobIsFinished = false;
    CVWebThumbnailsJobDelegate* m_delegate = nullptr;
    qint64 m_retryCount = 0;
    std::shared_ptr<platform::Timer> m_timeoutTimer;
    bool m_debugOn = false;
    // Raised whenever the job moves on, so callbacks of an earlier item or load do nothing.
    quint64 m_itemGeneration = 0;
    bool m_itemDone = false;
};
