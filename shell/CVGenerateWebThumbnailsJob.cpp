/*
 * Turns the web pages of bookmarks and web archives into card-shaped icons, one item at a time, in
 * a single web view that is never seen. start() moves the work to the main thread, where begin()
 * builds the view and generateThumbnailForItem() starts a load; the view's callbacks then lead
 * through didFinishLoad() and capturePage() to the thumbnails manager. An item that succeeds,
 * fails or is skipped ends in startNextItem(), and the job ends in setJobIsFinished(). Host
 * lookups, timers and posted blocks can arrive late, so they carry the m_itemGeneration they were
 * made under and do nothing once it has moved on; m_itemDone covers callbacks that come after an
 * item has ended.
 */
#include "shell/CVGenerateWebThumbnailsJob.h"

#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/MainThread.h"
#include "platform/core/Timer.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/drawing/Image.h"
#include "platform/web/WebArchive.h"
#include "platform/web/WebFrame.h"
#include "platform/web/WebPreferences.h"
#include "platform/web/WebView.h"
#include "shell/CVThumbnailsManager.h"
#include "util/LogLine.h"
#include "util/ui/ImageExtensions.h"

#include <QDir>
#include <QTemporaryFile>
#include <QHostInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfDocument>

#include <cmath>

using namespace platform;

namespace {

// A box blur of the image's pixels, three passes each way (close to a Gaussian of the radius).
QImage blurred(const QImage& source, int radius)
{
    // The passes average the four bytes of a pixel separately, which gives right colours at soft
    // edges only when they are premultiplied by alpha.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The box reaches this far to each side of a pixel: a radius of 20 gives 10, a window of 21
    // pixels.
    const int box = std::max(1, radius / 2);
    const int w = image.width();
    const int h = image.height();
    std::vector<int> sums(size_t(std::max(w, h)) + 1);
    auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        for (int line = 0; line < lines; ++line) {
            for (int channel = 0; channel < 4; ++channel) {
                auto at = [&](int i) -> uchar& {
                    const int x = horizontal ? i : line;
                    const int y = horizontal ? line : i;
                    return image.scanLine(y)[x * 4 + channel];
                };
                // sums[i] holds the total of the first i pixels, so a window's total is one
                // subtraction whatever its size. The sums of a line are complete before it is
                // written, which lets the pass work in place.
                sums[0] = 0;
                for (int i = 0; i < length; ++i)
                    sums[size_t(i) + 1] = sums[size_t(i)] + at(i);
                for (int i = 0; i < length; ++i) {
                    const int from = std::max(0, i - box);
                    const int to = std::min(length, i + box + 1);
                    // The divisor stays the full window at the borders, so pixels outside the
                    // image count as transparent. With a box of 10, the first pixel of a line of
                    // 210s sums 11 pixels and becomes 2310 / 21 = 110.
                    at(i) = uchar((sums[size_t(to)] - sums[size_t(from)]) / (2 * box + 1));
                }
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    return image;
}

} // namespace

// Keeps object IDs and not the items, as an item may be gone by the time the job runs; begin()
// looks them up again. Null entries are dropped, duplicates are kept.
std::shared_ptr<CVGenerateWebThumbnailsJob> CVGenerateWebThumbnailsJob::generateWebThumbnailOperationForItems(
    const QList<CVItem*>& items)
{
    std::shared_ptr<CVGenerateWebThumbnailsJob> job(new CVGenerateWebThumbnailsJob());
    for (CVItem* item : items)
        if (item)
            job->m_itemIDs << item->objectID();
    return job;
}

CVGenerateWebThumbnailsJob::~CVGenerateWebThumbnailsJob()
{
    if (m_timeoutTimer)
        m_timeoutTimer->invalidate();
    // The view holds plain pointers to this job as its delegate. They are cleared before the view
    // is destroyed, so it cannot call into a job that is going away.
    if (m_offscreenWebView) {
        m_offscreenWebView->setFrameLoadDelegate(nullptr);
        m_offscreenWebView->setResourceLoadDelegate(nullptr);
        m_offscreenWebView->setPolicyDelegate(nullptr);
    }
}

// The format takes one %@, filled with the current item's name, or with nothing when there is no
// item.
void CVGenerateWebThumbnailsJob::log(const QString& format) const
{
    if (m_debugOn)
        util::logLine(formatString(format, m_currentItem ? m_currentItem->name() : QString()));
}

bool CVGenerateWebThumbnailsJob::currentItemIsGone() const
{
    return !m_currentItem || m_currentItem->isDeleted();
}

// -- Operation

void CVGenerateWebThumbnailsJob::start()
{
    // Set before the work is posted, so the job counts as running from here until
    // setJobIsFinished(), although this method returns at once.
    setExecuting(true);
    auto self = std::static_pointer_cast<CVGenerateWebThumbnailsJob>(shared_from_this());
    MainThread::performLater([self] {
        if (self->isCancelled())
            self->setJobIsFinished();
        else
            self->begin();
    });
}

// May be called from another thread; the view is touched only on the main one. Called on the main
// thread, it ends a running job, and tells the delegate so, before it returns.
void CVGenerateWebThumbnailsJob::cancel()
{
    Operation::cancel();
    auto self = std::static_pointer_cast<CVGenerateWebThumbnailsJob>(shared_from_this());
    auto stop = [self] {
        if (self->m_offscreenWebView)
            self->m_offscreenWebView->stopLoading();
        // A job that never started ends when its queue starts it (or lets it go).
        if (self->m_jobIsExecuting)
            self->setJobIsFinished();
    };
    if (MainThread::isMainThread())
        stop();
    else
        MainThread::performLater(stop);
}

void CVGenerateWebThumbnailsJob::begin()
{
    m_debugOn = UserDefaults::standardUserDefaults().boolForKey(CVDebugWebThumbnailsKey);
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ManagedObjectContext* context = manager.library() ? manager.managedObjectContext() : nullptr;
    // IDs that no longer lead to an item are left out, so the count given to the delegate can be
    // smaller than the number of items asked for. Without a library the list stays empty and the
    // job ends at once.
    for (const ManagedObjectID& id : m_itemIDs)
        if (auto* item = context ? dynamic_cast<CVItem*>(context->existingObjectWithID(id)) : nullptr)
            m_items << item;

    m_offscreenWebView = std::make_unique<WebView>();
    // The view has to be shown to lay out its page; this attribute lets show() do that without a
    // window appearing.
    m_offscreenWebView->setAttribute(Qt::WA_DontShowOnScreen);
    m_offscreenWebView->resize(CardSize, CardSize);
    WebPreferences* preferences = WebPreferences::preferencesWithIdentifier(PreferencesIdentifier);
    preferences->setShouldPrintBackgrounds(true);
    preferences->setCacheModel(0);
    preferences->setPlugInsEnabled(false);
    preferences->setJavaEnabled(false);
    m_offscreenWebView->setPreferences(preferences);
    // The page is captured as PDF, yet should look as it does in a browser, so the screen style
    // sheets apply and not the print ones.
    m_offscreenWebView->setMediaStyle(QStringLiteral("screen"));
    m_offscreenWebView->setFrameLoadDelegate(this);
    m_offscreenWebView->setResourceLoadDelegate(this);
    m_offscreenWebView->setPolicyDelegate(this);
    m_offscreenWebView->show();

    // From here on cancel() ends the job by itself; before this the block posted by start() does.
    m_jobIsExecuting = true;
    if (m_items.isEmpty()) {
        setJobIsFinished();
        return;
    }
    if (answers(CVWebThumbnailsJobDelegate::Callback::WillProcessItems))
        m_delegate->webThumbnailsJobWillProcessItems(this, m_items.size());
    generateThumbnailForItem(0);
}

// -- One item

void CVGenerateWebThumbnailsJob::generateThumbnailForItem(qsizetype index)
{
    // Makes lookups and timers of the item before this one stale.
    ++m_itemGeneration;
    m_itemDone = false;
    m_currentIndex = index;
    m_currentItem = m_items.value(index);
    m_originalURL = QUrl();
    if (answers(CVWebThumbnailsJobDelegate::Callback::DidStartThumbnailForItem))
        m_delegate->webThumbnailsJobDidStartThumbnailForItem(this, m_currentItem);
    log(QStringLiteral("Starting thumbnail for item: %@"));
    if (currentItemIsGone()) {
        skipItem(QStringLiteral("Item is deleted: %@"));
        return;
    }
    if (CVThumbnailsManager::sharedManager()->hasCachedIconForItem(m_currentItem)) {
        skipItem(QStringLiteral("Using cached item: %@"));
        return;
    }
    m_retryCount = 0;
    if (m_currentItem->itemType() == CVBookmarkItemType) {
        std::unique_ptr<CVWebBookmarkFile> bookmark = CVWebBookmarkFile::bookmarkWithFile(m_currentItem->absoluteFilename());
        if (!bookmark || !bookmark->canPreviewBookmark()) {
            skipItem(QStringLiteral("Ignoring item: %@"));
            return;
        }
        m_originalURL = bookmark->URL();
        // An address without a host, such as that of a local file, is skipped too, as there would
        // be nothing to look up.
        if (m_originalURL.isEmpty() || m_originalURL.host().isEmpty()) {
            skipItem(QStringLiteral("No URL for item: %@"));
            return;
        }
        // The host is looked up first: an unreachable one is skipped before anything loads.
        const quint64 generation = m_itemGeneration;
        auto self = std::static_pointer_cast<CVGenerateWebThumbnailsJob>(shared_from_this());
        // The view is the lookup's context object, so an answer that comes after the view is
        // deleted is not delivered. The generation check covers an answer for an item the job has
        // already left.
        QHostInfo::lookupHost(m_originalURL.host(), m_offscreenWebView.get(), [self, generation](const QHostInfo& info) {
            if (generation != self->m_itemGeneration || self->m_itemDone || self->isCancelled())
                return;
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
                self->skipItem(QStringLiteral("Host not reachable for item: %@"));
                return;
            }
            self->loadRequest(self->m_originalURL);
        });
        return;
    }
    // A web archive: shown from its stored resources through the stored-content scheme.
    Error error;
    const WebArchive archive = WebArchive::fromFile(m_currentItem->absoluteFilename(), &error);
    const QString address = archive.mainResource().url;
    if (!archive.isValid() || address.isEmpty()) {
        skipItem(QStringLiteral("No URL for item: %@"));
        return;
    }
    // The response and MIME type callbacks compare addresses with this one to tell the page itself
    // from its resources.
    m_originalURL = QUrl(address);
    m_offscreenWebView->resize(100, 100);
    startTimeoutTimer(LoadTimeout);
    m_offscreenWebView->mainFrame()->loadArchive(archive);
}

void CVGenerateWebThumbnailsJob::loadRequest(const QUrl& url)
{
    // The item before may have left the view at the size of its page. Going back to a small one
    // keeps that size out of this page's measured bounds.
    m_offscreenWebView->resize(100, 100);
    startTimeoutTimer(LoadTimeout);
    m_offscreenWebView->mainFrame()->loadRequest(url);
}

// A skipped item is still reported to the delegate as finished, which keeps a count of finished
// items in step with the total.
void CVGenerateWebThumbnailsJob::skipItem(const QString& logFormat)
{
    log(logFormat);
    startNextItem();
}

void CVGenerateWebThumbnailsJob::startNextItem()
{
    // Several callbacks can report the end of the same item; only the first one moves the job on.
    if (m_itemDone)
        return;
    // Set before loading is stopped, because stopping can call back into this job and those
    // callbacks return early once the item is done.
    m_itemDone = true;
    stopTimeoutTimer();
    if (m_offscreenWebView && m_offscreenWebView->isLoading())
        m_offscreenWebView->stopLoading();
    if (isCancelled()) {
        setJobIsFinished();
        return;
    }
    if (answers(CVWebThumbnailsJobDelegate::Callback::DidFinishThumbnailForItem))
        m_delegate->webThumbnailsJobDidFinishThumbnailForItem(this, m_currentItem);
    const qsizetype next = m_currentIndex + 1;
    // Raised here as well as in generateThumbnailForItem(), so a late lookup is stale already
    // while the next item waits in the event loop. If the job finishes meanwhile, the posted block
    // is dropped too.
    const quint64 generation = ++m_itemGeneration;
    // The next item starts from the event loop, never from inside a callback of the view.
    auto self = std::static_pointer_cast<CVGenerateWebThumbnailsJob>(shared_from_this());
    MainThread::performLater([self, next, generation] {
        if (generation != self->m_itemGeneration || self->m_jobIsFinished)
            return;
        if (self->isCancelled() || next >= self->m_items.size())
            self->setJobIsFinished();
        else
            self->generateThumbnailForItem(next);
    });
}

void CVGenerateWebThumbnailsJob::setJobIsFinished()
{
    // Cancelling, the last item and a check in the middle of a capture can all lead here. The flag
    // lets the delegate hear of the end once, even if it cancels the job from that very call.
    if (m_jobIsFinished)
        return;
    m_jobIsFinished = true;
    m_jobIsExecuting = false;
    ++m_itemGeneration;
    stopTimeoutTimer();
    releaseWebView();
    // Holds the job through the rest of this method, since the delegate or the manager may let go
    // of the last other reference.
    auto self = std::static_pointer_cast<CVGenerateWebThumbnailsJob>(shared_from_this());
    if (answers(CVWebThumbnailsJobDelegate::Callback::DidEnd))
        m_delegate->webThumbnailsJobDidEnd(this);
    CVThumbnailsManager::sharedManager()->removeWebThumbnailsJob(this);
    m_items.clear();
    m_currentItem = nullptr;
    if (isExecuting())
        setExecuting(false);
    setFinished(true);
}

void CVGenerateWebThumbnailsJob::releaseWebView()
{
    if (!m_offscreenWebView)
        return;
    // The delegates go first, so that stopLoading() cannot report back to a finished job.
    m_offscreenWebView->setFrameLoadDelegate(nullptr);
    m_offscreenWebView->setResourceLoadDelegate(nullptr);
    m_offscreenWebView->setPolicyDelegate(nullptr);
    m_offscreenWebView->stopLoading();
    // Let go from the event loop: this may run inside one of the view's own callbacks.
    QPointer<WebView> view(m_offscreenWebView.release());
    view->hide();
    view->deleteLater();
}

void CVGenerateWebThumbnailsJob::startTimeoutTimer(double seconds)
{
    stopTimeoutTimer();
    const quint64 generation = m_itemGeneration;
    // A weak reference, as the job owns the timer: a strong one would have each keep the other
    // alive.
    auto self = std::weak_ptr<CVGenerateWebThumbnailsJob>(
        std::static_pointer_cast<CVGenerateWebThumbnailsJob>(shared_from_this()));
    m_timeoutTimer = Timer::scheduledTimer(seconds, false, [self, generation](Timer&) {
        auto job = self.lock();
        if (!job || generation != job->m_itemGeneration || job->m_itemDone)
            return;
        job->log(QStringLiteral("Request timed out: %@"));
        if (job->m_offscreenWebView)
            job->m_offscreenWebView->stopLoading();
        // Needed although the load was just stopped: didFailLoad() ignores the cancelled error, so
        // nothing else would move the job on.
        job->startNextItem();
    });
}

void CVGenerateWebThumbnailsJob::stopTimeoutTimer()
{
    if (m_timeoutTimer)
        m_timeoutTimer->invalidate();
    m_timeoutTimer.reset();
}

// -- The view's callbacks

void CVGenerateWebThumbnailsJob::didStartProvisionalLoad(WebView*, WebFrame*)
{
    if (m_debugOn && !m_originalURL.isEmpty())
        util::logLine(formatString(QStringLiteral("Starting load for %@"), m_originalURL.toString()));
}

void CVGenerateWebThumbnailsJob::didFailProvisionalLoad(WebView* view, const Error& error, WebFrame* frame)
{
    didFailLoad(view, error, frame);
}

void CVGenerateWebThumbnailsJob::didFailLoad(WebView*, const Error& error, WebFrame* frame)
{
    // A failed subframe does not spoil the page around it; only the main frame's failure ends the
    // item.
    if (m_itemDone || !frame || !frame->isMainFrame())
        return;
    // These errors follow from stopLoading() or from an Ignore decision, and the code that caused
    // them moves the job on itself.
    if (error.code() == WebErrorCancelled || error.code() == WebErrorFrameLoadInterruptedByPolicyChange)
        return;
    if (m_debugOn)
        util::logLine(formatString(QStringLiteral("Failed thumbnail for item: %@ error: %@"),
                                   m_currentItem ? m_currentItem->name() : QString(), error.localizedDescription()));
    startNextItem();
}

QVariant CVGenerateWebThumbnailsJob::identifierForInitialRequest(WebView*, const QUrl&)
{
    if (m_itemDone || !m_currentItem)
        return {};
    if (m_currentItem->isDeleted()) {
        startNextItem();
        return {};
    }
    // The view hands this identifier back with the response, which lets didReceiveResponse() tell
    // this item's answers from those of an earlier one.
    return m_currentItem->identifier();
}

void CVGenerateWebThumbnailsJob::didReceiveResponse(WebView*, const QVariant& identifier, const WebURLResponse& response)
{
    if (m_itemDone || !m_currentItem || identifier.toString() != m_currentItem->identifier())
        return;
    // Only the answer for the page itself counts, so a missing picture does not end the item. A
    // trailing slash makes no difference: "/docs/" and "/docs" match.
    if (response.url.adjusted(QUrl::StripTrailingSlash) != m_originalURL.adjusted(QUrl::StripTrailingSlash))
        return;
    const int status = response.statusCode;
    // An error page would make a misleading thumbnail, and a 304 brings no content to draw. A 404
    // ends the item here, a 200 lets the load go on.
    if ((status >= 400 && status <= 599) || status == 304) {
        log(QStringLiteral("Failed thumbnail for item: %@"));
        startNextItem();
    }
}

WebPolicyDecision CVGenerateWebThumbnailsJob::decidePolicyForMIMEType(WebView*, const QString& mimeType,
                                                                      const QUrl& url, WebFrame*)
{
    if (!m_itemDone && url.adjusted(QUrl::StripTrailingSlash) == m_originalURL.adjusted(QUrl::StripTrailingSlash) &&
        !WebView::canShowMIMETypeAsHTML(mimeType)) {
        log(QStringLiteral("No HTML thumbnail for item: %@"));
        // Moves on before refusing the load, so the failure that the refusal brings finds the item
        // done and is ignored.
        startNextItem();
        return WebPolicyDecision::Ignore;
    }
    return WebPolicyDecision::Use;
}

WebPolicyDecision CVGenerateWebThumbnailsJob::decidePolicyForNewWindowAction(WebView*, const WebNavigationAction&,
                                                                             const QString&)
{
    // Nobody would see a window that a page opens during an unattended load.
    return WebPolicyDecision::Ignore;
}

void CVGenerateWebThumbnailsJob::didFinishLoad(WebView* view, WebFrame* frame)
{
    // Comes for each frame; the capture waits for the main frame and until the view has nothing
    // left to load.
    if (m_itemDone || !frame || !frame->isMainFrame() || (view && view->isLoading()))
        return;
    if (isCancelled()) {
        setJobIsFinished();
        return;
    }
    log(QStringLiteral("Loaded web content for item: %@"));
    stopTimeoutTimer();
    if (currentItemIsGone()) {
        startNextItem();
        return;
    }
    // Some pages finish loading with an empty body. Such a page is loaded again up to
    // MaximumReloads times, each with a time limit of its own, and each reload comes back through
    // this method; after that the item is skipped.
    if (frame->bodyInnerHTML().trimmed().isEmpty()) {
        if (m_retryCount < MaximumReloads) {
            ++m_retryCount;
            m_offscreenWebView->resize(100, 100);
            m_offscreenWebView->reload();
            startTimeoutTimer(ReloadTimeout);
            if (m_debugOn)
                util::logLine(formatString(QStringLiteral("Reloading item: %@ attempt: %ld"),
                                           m_currentItem->name(), m_retryCount));
            return;
        }
        skipItem(QStringLiteral("No content for item: %@"));
        return;
    }
    if (frame->isFrameset()) {
        skipItem(QStringLiteral("Page has frames, skipping: %@"));
        return;
    }
    capturePage();
}

void CVGenerateWebThumbnailsJob::capturePage()
{
    WebFrame* frame = m_offscreenWebView->mainFrame();
    QRectF bounds = frame->documentBounds();
    if (bounds.isEmpty()) {
        startNextItem();
        return;
    }
    // A narrow page is widened to the card's size, so that its text does not come out oversized
    // when the page is scaled to the card.
    bounds.setWidth(std::max(bounds.width(), double(CardSize)));
    // Caps the view at four times its width: with a width of 1000, a page 9000 high gets a view of
    // 1000 by 4000. The rectangle captured below still has the full height.
    m_offscreenWebView->resize(int(bounds.width()), int(std::min(bounds.height(), 4.0 * bounds.width())));
    // Measured again because the new size lays the page out anew, which can change its height.
    bounds = frame->documentBounds();
    bounds.setWidth(std::max(bounds.width(), double(CardSize)));
    const QByteArray pdf = frame->dataWithPDFInsideRect(QRectF(0, 0, bounds.width(), bounds.height()));
    // The item may have ended or the job been cancelled by the time the PDF is there. A cancelled
    // job is finished from here; for an item that is done, the next one is already under way.
    if (m_itemDone || isCancelled()) {
        if (isCancelled())
            setJobIsFinished();
        return;
    }
    if (pdf.isEmpty()) {
        startNextItem();
        return;
    }
    log(QStringLiteral("Resizing thumbnail for item: %@"));
    const QImage card = thumbnailCardForPDF(pdf, m_currentItem->isAlias());
    log(QStringLiteral("Completed thumbnail for item: %@"));
    // A card that could not be drawn is not stored, but the job goes on with the next item all the
    // same.
    if (!card.isNull() && !isCancelled() && !currentItemIsGone())
        CVThumbnailsManager::sharedManager()->saveIcon(card, true, m_currentItem);
    startNextItem();
}

// -- Drawing

QImage CVGenerateWebThumbnailsJob::thumbnailCardForPDF(const QByteArray& pdf, bool isAlias)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/corvale-web-thumbnail-XXXXXX.pdf"));
    // The document opens the file by name, so the bytes must have left the write buffer first. The
    // file is declared before the document and therefore outlives it; it is removed on return.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return {};
    QPdfDocument document;
    if (document.load(file.fileName()) != QPdfDocument::Error::None || document.pageCount() < 1)
        return {};
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty())
        return {};
    // Only the top of the page is ever shown: render the page 416 wide and at most as tall as that.
    const double scale = PageWidth / points.width();
    // A first page of 832 by 2080 points has a scale of 0.5 and a full height of 1040.
    const int fullHeight = int(std::floor(scale * points.height()));
    QImage page = document.render(0, QSize(PageWidth, std::max(1, fullHeight)).boundedTo(QSize(PageWidth, 4 * PageWidth)));
    if (page.isNull())
        return {};
    QImage paper(PageWidth, fullHeight, QImage::Format_ARGB32_Premultiplied);
    // A PDF page may leave its background unpainted; the white paper shows through there.
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, page);
    painter.end();
    return thumbnailCardForPage(paper, isAlias);
}

QImage CVGenerateWebThumbnailsJob::thumbnailCardForPage(const QImage& pageImage, bool isAlias)
{
    if (pageImage.isNull() || pageImage.width() <= 0)
        return {};
    // The page's height at 416 wide.
    const int h = int(std::floor(double(PageWidth) / pageImage.width() * pageImage.height()));
    if (h <= 0)
        return {};
    // The part of the page that shows is never taller than wide. A page of 832 by 1664 has h = 832
    // and b = 416 and fades out; one of 832 by 416 has h = b = 208 and shows whole.
    const int b = std::min(h, PageWidth);

    // The mask: the top b points of the page, fading out over the bottom 48 when it is taller than wide.
    QImage mask(PageWidth, b, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter maskPainter(&mask);
    if (h > PageWidth) {
        // Rows 0 to 367 are opaque, and the fade runs over rows 368 to 415.
        maskPainter.fillRect(QRect(0, 0, PageWidth, PageWidth - FadeHeight), Qt::white);
        QLinearGradient fade(0, PageWidth - FadeHeight, 0, PageWidth);
        fade.setColorAt(0, QColor(255, 255, 255, 255));
        fade.setColorAt(1, QColor(255, 255, 255, 0));
        maskPainter.fillRect(QRect(0, PageWidth - FadeHeight, PageWidth, FadeHeight), fade);
    } else {
        maskPainter.fillRect(mask.rect(), Qt::white);
    }
    maskPainter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps the page's colours but multiplies them by the alpha already in the mask, so the page
    // takes on the fade. Plain drawing would cover it.
    maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    const QImage scaled = pageImage.scaled(PageWidth, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    maskPainter.drawImage(QPoint(0, 0), scaled, QRect(0, 0, PageWidth, b));
    maskPainter.end();

    // The card: a white sheet with a soft shadow below it, the page over it.
    const int top = (CardSize - b) / 2;
    const QRect sheet((CardSize - PageWidth) / 2, top, PageWidth, b);
    QImage shadow(CardSize, CardSize, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        // The painter has a block of its own so that it has let go of the image before blurred()
        // reads it.
        QPainter shadowPainter(&shadow);
        shadowPainter.fillRect(sheet.translated(0, 10), QColor(0, 0, 0, 191));
    }
    // Three passes with a box of 10 spread the shadow by at most 30 pixels. As it lies 10 lower
    // than the sheet, it can show up to 20 above the sheet and 40 below.
    QImage card = blurred(shadow, 20);
    QPainter cardPainter(&card);
    // Covers the shadow under the page, so the faded rows end in white and not in grey.
    cardPainter.fillRect(sheet, Qt::white);
    cardPainter.drawImage(sheet.topLeft(), mask);
    cardPainter.end();
    // The badge comes last, so that neither the page nor the blur touches it.
    if (isAlias)
        card = HSExtensions::iconWithAliasBadge(Image(card)).bitmap();
    return card;
}
