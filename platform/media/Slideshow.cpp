/*
 * Runs the slideshow's state: which item and PDF page is current, what kind of slide it is and
 * when the next one comes. Item changes go through showSlideAt(), which resets the state, asks the
 * data source, lets the view draw, restarts the timer and then emits slideDidChange. The view
 * reads that state back through the accessors and reports a PDF's page count or a movie's end,
 * which may move the slideshow on. A run begins in runSlideshowWithDataSource() and ends in
 * stopSlideshow(); a non-null data source is what marks it as running.
 */
#include "platform/media/Slideshow.h"

#include "platform/core/Timer.h"
#include "platform/media/Movie.h"
#include "platform/media/SlideshowDataSource.h"
#include "platform/media/SlideshowView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QScreen>

namespace platform {

Slideshow& Slideshow::sharedSlideshow()
{
    // Created at the first call. That call should come after the application object exists, since
    // the constructor connects to aboutToQuit only then.
    static Slideshow slideshow;
    return slideshow;
}

Slideshow::Slideshow()
{
    // The window goes with the application, never after it.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { stopSlideshow(nullptr); });
}

Slideshow::~Slideshow()
{
    if (m_advanceTimer)
        m_advanceTimer->invalidate();
    // A static object can outlive the application, and widgets cannot be destroyed without one, so
    // the view is left alone in that case.
    if (QCoreApplication::instance())
        delete m_view.data();
}

SlideshowView* Slideshow::view() const { return m_view.data(); }

// The order of the tests decides. A missing file or a folder is File in any mode; after that
// ModePDF takes everything as PDF, while ModeImages still lets a PDF through as PDF but turns
// clip.mp4 into Image.
Slideshow::SlideKind Slideshow::slideKindForPath(const QString& path, const QString& mode)
{
    if (path.isEmpty())
        return SlideKind::None;
    const QFileInfo info(path);
    if (!info.isFile())
        return SlideKind::File;
    const QString suffix = info.suffix().toLower();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    // Asked before the image test because Qt can have an image plugin that reads PDF, which would
    // then claim the file as a picture.
    if (mode == ModePDF || suffix == QLatin1String("pdf") || type.inherits(QStringLiteral("application/pdf")))
        return SlideKind::PDF;
    if (mode == ModeImages || !QImageReader::imageFormat(path).isEmpty())
        return SlideKind::Image;
    if (Movie::movieFileExtensions().contains(suffix) || Movie::soundFileExtensions().contains(suffix) ||
        type.name().startsWith(QLatin1String("video/")) || type.name().startsWith(QLatin1String("audio/")))
        return SlideKind::Movie;
    return SlideKind::File;
}

void Slideshow::runSlideshowWithDataSource(SlideshowDataSource* dataSource, const QString& mode, const QVariantMap& options)
{
    // A replaced source is told that its run ended; restarting with the same source sends no such
    // call, and didStop is not emitted in either case.
    if (m_dataSource && m_dataSource != dataSource)
        m_dataSource->slideshowDidStop();
    m_dataSource = dataSource;
    m_mode = mode.isEmpty() ? ModeOther : mode;
    m_options = options;
    m_paused = false;
    m_count = dataSource ? dataSource->numberOfSlideshowItems() : 0;
    if (!m_view)
        m_view = new SlideshowView(*this);
    // Index -1 stands for an empty slideshow: the kind stays None and no item is asked for.
    showSlideAt(m_count > 0 ? 0 : -1, false);
    // A window manager makes a full-screen window cover its screen; a desktop without one leaves the window at
    // the size it asks for, so it asks for the whole screen of the window it was started from.
    const QWidget* origin = QApplication::activeWindow();
    if (QScreen* screen = origin && origin->screen() ? origin->screen() : QGuiApplication::primaryScreen())
        m_view->setGeometry(screen->geometry());
    m_view->showFullScreen();
    m_view->raise();
    m_view->activateWindow();
    m_view->setFocus(Qt::OtherFocusReason);
}

void Slideshow::stopSlideshow(QObject*)
{
    if (!isRunning())
        return;
    stopTimer();
    // Kept in a local because the state is cleared before the callbacks: inside slideshowDidStop()
    // and didStop, isRunning() is already false and view() is null.
    SlideshowDataSource* source = m_dataSource;
    m_dataSource = nullptr;
    m_count = 0;
    m_index = -1;
    m_kind = SlideKind::None;
    m_path.clear();
    m_image = QImage();
    if (m_view) {
        // The window goes at the next pass: this may run inside one of its own key or button events.
        m_view->hide();
        m_view->deleteLater();
        m_view = nullptr;
    }
    if (source)
        source->slideshowDidStop();
    Q_EMIT didStop();
}

void Slideshow::reloadData()
{
    if (!isRunning())
        return;
    m_count = m_dataSource->numberOfSlideshowItems();
    // Keeps the index inside the new count: at index 4 with 3 items left it becomes 2, and -1 from
    // an empty run becomes 0 once there are items. The page starts over.
    showSlideAt(m_count == 0 ? -1 : std::min(std::max<qsizetype>(m_index, 0), m_count - 1), false);
}

bool Slideshow::pagesThroughPDF() const
{
    return m_options.value(PDFDisplaysAsBookOption, true).toBool();
}

void Slideshow::showSlideAt(qsizetype index, bool lastPage)
{
    m_index = index;
    m_page = 0;
    m_pageCount = 0;
    // The page count is not known until the document loads, so the wish to start at the last page
    // waits for pdfDidLoadWithPageCount().
    m_openOnLastPage = lastPage;
    m_path.clear();
    m_image = QImage();
    m_kind = SlideKind::None;
    if (index >= 0 && index < m_count && m_dataSource) {
        const QVariant item = m_dataSource->slideshowItemAtIndex(index);
        // The variant must hold a QImage itself. One that merely converts to it, such as a
        // QPixmap, goes on to the path branch and ends up with an empty path.
        if (item.canConvert<QImage>() && item.metaType().id() == QMetaType::QImage) {
            m_image = item.value<QImage>();
            m_kind = SlideKind::Image;
        } else {
            if (item.metaType().id() == QMetaType::QUrl) {
                const QUrl url = item.toUrl();
                m_path = url.isLocalFile() ? url.toLocalFile() : QString();
            } else {
                m_path = item.toString();
            }
            // An item without a usable path, such as a remote URL, counts as File; None is left to
            // mean that there is no item.
            m_kind = m_path.isEmpty() ? SlideKind::File : slideKindForPath(m_path, m_mode);
        }
    }
    if (m_view)
        m_view->showCurrentSlide();
    restartTimer();
    Q_EMIT slideDidChange();
}

void Slideshow::pdfDidLoadWithPageCount(int pageCount)
{
    // Outside book paging the count is capped at 1, so next and previous go straight to other
    // items. A 12-page PDF entered backwards opens at page 11 (from 0) as a book, otherwise at
    // page 0; a failed load passes 0 and has no pages.
    m_pageCount = pagesThroughPDF() ? pageCount : std::min(pageCount, 1);
    if (m_openOnLastPage && m_pageCount > 0)
        m_page = m_pageCount - 1;
    m_openOnLastPage = false;
    Q_EMIT slideDidChange();
}

void Slideshow::movieDidEnd()
{
    // While paused the slideshow stays on the finished movie.
    if (!m_paused)
        goToNextSlide(nullptr);
}

void Slideshow::stopTimer()
{
    if (m_advanceTimer)
        m_advanceTimer->invalidate();
    m_advanceTimer.reset();
}

void Slideshow::restartTimer()
{
    stopTimer();
    // A movie gets no timer because movieDidEnd() moves it on. Other slides and PDF pages each get
    // the full interval afresh.
    if (!isRunning() || m_paused || m_kind == SlideKind::Movie || m_count == 0)
        return;
    m_advanceTimer = Timer::scheduledTimer(AdvanceInterval / 1000.0, false, [this](Timer& timer) {
        // Only the timer currently held may advance, so one replaced in the meantime cannot skip a
        // slide.
        if (m_advanceTimer.get() == &timer)
            goToNextSlide(nullptr);
    });
}

void Slideshow::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    // Needs the new m_paused already set. The view is called next because its updateControls()
    // stops or resumes a movie.
    restartTimer();
    if (m_view)
        m_view->showCurrentSlide();
    Q_EMIT slideDidChange();
}

void Slideshow::togglePause(QObject*) { setPaused(!m_paused); }

void Slideshow::goToNextSlide(QObject*)
{
    if (!isRunning() || m_count == 0)
        return;
    // Before the document has loaded m_pageCount is 0, so this test fails and the step goes to the
    // next item.
    if (m_kind == SlideKind::PDF && m_page + 1 < m_pageCount) {
        ++m_page;
        if (m_view)
            m_view->showCurrentSlide();
        restartTimer();
        Q_EMIT slideDidChange();
        return;
    }
    showSlideAt((m_index + 1) % m_count, false);
}

void Slideshow::goToPreviousSlide(QObject*)
{
    if (!isRunning() || m_count == 0)
        return;
    if (m_kind == SlideKind::PDF && m_page > 0) {
        --m_page;
        if (m_view)
            m_view->showCurrentSlide();
        restartTimer();
        Q_EMIT slideDidChange();
        return;
    }
    // Adding m_count first keeps the left side from going negative: with 5 items, index 0 gives 4
    // % 5 = 4. Passing true opens a PDF at its last page, so stepping back mirrors stepping
    // forward.
    showSlideAt((m_index + m_count - 1) % m_count, true);
}

void Slideshow::goToFirstSlide(QObject*)
{
    if (isRunning() && m_count > 0)
        showSlideAt(0, false);
}

void Slideshow::goToLastSlide(QObject*)
{
    // Unlike stepping back, this opens a PDF at its first page.
    if (isRunning() && m_count > 0)
        showSlideAt(m_count - 1, false);
}

} // namespace platform
