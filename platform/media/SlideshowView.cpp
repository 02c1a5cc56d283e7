/*
 * Draws the slideshow's current slide in a full-screen window and turns keys, buttons and mouse
 * moves into calls on Slideshow, which holds the position and calls back showCurrentSlide(). That
 * method compares the path with the one on display, and either redraws or clears the old slide and
 * starts a loader for its kind. Loaders leave a picture, or an icon with a caption, for
 * paintEvent(), except for movies, which get a child player. Pictures and PDFs arrive later from
 * the background, so each load carries the value of m_generation it began with and is dropped if
 * clearSlide() has raised it since.
 */
#include "platform/media/SlideshowView.h"

#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/media/Movie.h"
#include "platform/media/MoviePlayerView.h"
#include "platform/media/Slideshow.h"
#include "platform/pdf/PDFDocument.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QThreadPool>

namespace platform {

namespace {

// This strip at the bottom is also what slideArea() takes off the slide's height.
constexpr int ControlsHeight = 44;
// Milliseconds without a mouse move before the bar and the cursor disappear.
constexpr int ControlsIdleInterval = 3000;
constexpr int IconSize = 256;
// A picture is never shown larger than this many times its own size.
constexpr double MaximumEnlargement = 2.0;

// Both sizes must be in the same unit, device or logical pixels. A 100x50 picture in 1000x800
// would scale to 1000x500 but is held at 200x100. A 5000x2 strip scales to 1000x0 and is raised to
// 1000x1 so that it can still be drawn. Empty input gives an invalid size, which callers can test
// with isEmpty(). Checking the width is enough because the aspect ratio is kept.
QSize fittedSize(const QSize& size, const QSize& area)
{
    if (size.isEmpty() || area.isEmpty())
        return QSize();
    QSize fitted = size.scaled(area, Qt::KeepAspectRatio);
    if (fitted.width() > size.width() * MaximumEnlargement)
        fitted = size * MaximumEnlargement;
    return fitted.expandedTo(QSize(1, 1));
}

QPushButton* controlButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // Keys go to the slideshow, never to a button.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; padding: 6px 14px; }"));
    return button;
}

// The file's icon: the desktop theme's for its type, else the widget style's, at icon size.
QImage iconForFile(const QString& path)
{
    const QFileInfo info(path);
    QIcon icon;
    if (!path.isEmpty()) {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
        icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (icon.isNull())
            icon = QFileIconProvider().icon(info);
    }
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    // Goes through a QPixmap, so this belongs on the main thread; loadImage() therefore calls it
    // from the delivery step and not from its worker.
    return icon.pixmap(IconSize, IconSize).toImage();
}

} // namespace

// The window has no parent widget. Slideshow creates it and schedules its deletion, and must
// outlive it because only a reference is kept here.
SlideshowView::SlideshowView(Slideshow& slideshow) : QWidget(nullptr, Qt::Window), m_slideshow(slideshow)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(localizedString(QStringLiteral("Slideshow")));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is pressed, and a hidden bar would not
    // come back when the mouse is simply moved.
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);

    m_controls = new QWidget(this);
    m_controls->setAutoFillBackground(true);
    QPalette barColours = m_controls->palette();
    barColours.setColor(QPalette::Window, QColor(40, 40, 40, 220));
    barColours.setColor(QPalette::WindowText, Qt::white);
    m_controls->setPalette(barColours);
    auto* layout = new QHBoxLayout(m_controls);
    layout->setContentsMargins(12, 4, 12, 4);
    m_previousButton = controlButton(localizedString(QStringLiteral("Previous")), m_controls);
    m_pauseButton = controlButton(localizedString(QStringLiteral("Pause")), m_controls);
    m_nextButton = controlButton(localizedString(QStringLiteral("Next")), m_controls);
    m_exitButton = controlButton(localizedString(QStringLiteral("Exit")), m_controls);
    m_placeLabel = new QLabel(m_controls);
    m_placeLabel->setPalette(barColours);
    layout->addStretch();
    layout->addWidget(m_previousButton);
    layout->addWidget(m_pauseButton);
    layout->addWidget(m_nextButton);
    layout->addSpacing(24);
    layout->addWidget(m_placeLabel);
    layout->addStretch();
    layout->addWidget(m_exitButton);
    // The buttons call the same Slideshow methods as the keys; the labels change only when
    // Slideshow calls showCurrentSlide() in return.
    connect(m_previousButton, &QPushButton::clicked, this, [this] { m_slideshow.goToPreviousSlide(nullptr); });
    connect(m_pauseButton, &QPushButton::clicked, this, [this] { m_slideshow.togglePause(nullptr); });
    connect(m_nextButton, &QPushButton::clicked, this, [this] { m_slideshow.goToNextSlide(nullptr); });
    connect(m_exitButton, &QPushButton::clicked, this, [this] { m_slideshow.stopSlideshow(nullptr); });

    m_hideControlsTimer.setSingleShot(true);
    connect(&m_hideControlsTimer, &QTimer::timeout, this, [this] {
        m_controls->hide();
        setCursor(Qt::BlankCursor);
    });
    // Started here too, so the bar goes away even if the mouse is never moved.
    m_hideControlsTimer.start(ControlsIdleInterval);
}

SlideshowView::~SlideshowView()
{
    // Deliveries queued by loadImage() name this view as their target and must not run once it is
    // gone.
    MainThread::cancelPendingCalls(this);
    clearSlide();
}

void SlideshowView::clearSlide()
{
    // Makes results still on their way stale: their callbacks compare the number they captured
    // with this one and return.
    ++m_generation;
    m_shownPath.clear();
    m_slideImage = QImage();
    m_icon = QImage();
    m_caption.clear();
    m_ready = false;
    if (m_moviePlayer) {
        // The player lets go of the movie while both still exist, so that it can disconnect and
        // take back the video output. Only then are the player and, below, the movie destroyed.
        m_moviePlayer->setMovie(nullptr);
        delete m_moviePlayer.data();
    }
    m_movie.reset();
    m_document.reset();
}

// The strip is left out even while the bar is hidden, so the slide does not jump when the bar
// returns. A window 1080 high leaves 1036; the minimum of 1 keeps the area from becoming empty in
// a very low window.
QSize SlideshowView::slideArea() const
{
    // The bar lies over the slide; the slide keeps clear of it when the bar shows.
    return QSize(width(), std::max(1, height() - ControlsHeight));
}

// Slideshow calls this for a new item, a page step and a change of pause alike. An image given as
// such has an empty path and so never counts as the same slide; it is taken over again each time.
// A picture, movie or file already on display keeps its content, and only the controls are
// refreshed.
void SlideshowView::showCurrentSlide()
{
    const Slideshow::SlideKind kind = m_slideshow.currentSlideKind();
    const QString path = m_slideshow.currentPath();
    // Another page of the PDF shown, or the same slide again (a pause): only redraw.
    const bool sameFile = !path.isEmpty() && path == m_shownPath;
    // In a slideshow of one PDF, stepping past the end resets the page count to 0 while the
    // document stays loaded. Reporting the count again must precede renderPage(), since it may
    // move the current page to the last one.
    if (sameFile && kind == Slideshow::SlideKind::PDF) {
        // Back at the first page of the same document (a slideshow of one): its pages are known.
        if (m_document && m_slideshow.pageCount() == 0)
            m_slideshow.pdfDidLoadWithPageCount(m_document->pageCount());
        renderPage();
    } else if (!sameFile) {
        // Has to come before the path is stored, which it empties, and before a loader runs,
        // because loaders capture the generation it has just raised.
        clearSlide();
        // Set before loading because the failure paths take the icon and caption from it.
        m_shownPath = path;
        switch (kind) {
        case Slideshow::SlideKind::None:
            m_ready = true;
            break;
        case Slideshow::SlideKind::Image:
            loadImage(path);
            break;
        case Slideshow::SlideKind::PDF:
            loadPDF(path);
            break;
        case Slideshow::SlideKind::Movie:
            showMovie(path);
            break;
        case Slideshow::SlideKind::File:
            showFile(path);
            break;
        }
    }
    updateControls();
    update();
}

void SlideshowView::loadImage(const QString& path)
{
    if (path.isEmpty()) {
        // An image handed over as such.
        m_slideImage = m_slideshow.currentImage();
        m_ready = true;
        return;
    }
    const quint64 generation = m_generation;
    // Worked out here in device pixels, because the worker must not ask a widget for its size.
    const QSize area = slideArea() * devicePixelRatioF();
    QPointer<SlideshowView> self(this);
    QThreadPool::globalInstance()->start([self, generation, path, area] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        const QSize target = fittedSize(size, area);
        // Decoding only ever shrinks; enlarging is left to paintEvent(). In an area of 1920x1036 a
        // 6000x4000 photo is read at 1554x1036, while a 300x200 one, whose target is 600x400, is
        // read at its own size. If the format cannot tell its size beforehand the target is empty
        // and the picture is read in full.
        if (!target.isEmpty() && (target.width() < size.width() || target.height() < size.height()))
            reader.setScaledSize(target);
        QImage image = reader.read();
        const QString error = image.isNull() ? reader.errorString() : QString();
        // The widget may be touched only on the main thread, so the finished image is handed over
        // there.
        MainThread::performLater(
            [self, generation, image, error] {
                // Covers both a window that has gone and a slide that has been left while the
                // picture was being decoded.
                if (!self || self->m_generation != generation)
                    return;
                self->m_slideImage = image;
                // With a null picture paintEvent() falls through to the icon and the file name.
                if (image.isNull()) {
                    self->m_icon = iconForFile(self->m_shownPath);
                    self->m_caption = QFileInfo(self->m_shownPath).fileName();
                }
                self->m_ready = true;
                self->update();
            },
            self.data());
    });
}

void SlideshowView::loadPDF(const QString& path)
{
    const quint64 generation = m_generation;
    PDFDocument::loadFileInBackground(path, this, [this, generation](std::unique_ptr<PDFDocument> document) {
        // The slide has changed; the document is freed with its unique_ptr.
        if (generation != m_generation)
            return;
        if (!document || !document->isLoaded()) {
            m_icon = iconForFile(m_shownPath);
            m_caption = QFileInfo(m_shownPath).fileName();
            m_ready = true;
            // With no pages to step through, next and previous move to another item.
            m_slideshow.pdfDidLoadWithPageCount(0);
            update();
            return;
        }
        m_document = std::move(document);
        // Must come before renderPage(): a PDF entered backwards gets its current page set in this
        // call.
        m_slideshow.pdfDidLoadWithPageCount(m_document->pageCount());
        renderPage();
        // The earlier update ran before the page count was known, so the page numbers and button
        // states are set again.
        updateControls();
        update();
    });
}

void SlideshowView::renderPage()
{
    if (!m_document)
        return;
    // The inner maximum keeps the upper bound at 0 or more for a document without pages, as
    // std::clamp needs bounds in order.
    const int page = std::clamp(m_slideshow.currentPage(), 0, std::max(0, m_document->pageCount() - 1));
    const QSize pointSize = m_document->pagePointSize(page).toSize();
    // Rendered in device pixels to fill the area, without the enlargement limit that pictures
    // have. A page of 595x842 points in 1920x1036 becomes 732x1036; at a pixel ratio of 2 it is
    // rendered at about twice that and paintEvent() fits it back into the logical area, keeping it
    // sharp.
    const QSize target = pointSize.scaled(slideArea() * devicePixelRatioF(), Qt::KeepAspectRatio);
    m_slideImage = target.isEmpty() ? QImage() : m_document->render(page, target);
    if (!m_slideImage.isNull()) {
        // Pages without a background of their own are paper white.
        QImage paper(m_slideImage.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so the fill is needed under the transparent parts
        // of the page.
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, m_slideImage);
        // Painting has to be finished before the image is shared with the member.
        painter.end();
        m_slideImage = paper;
    }
    m_ready = true;
    update();
}

void SlideshowView::showMovie(const QString& path)
{
    m_movie = std::make_unique<Movie>();
    const bool opened = m_movie->open(path);
    m_moviePlayer = new MoviePlayerView(true, this);
    m_moviePlayer->setMovie(m_movie.get());
    m_moviePlayer->show();
    // The player was created after the window's last resize and would otherwise keep its default
    // geometry.
    layoutChildren();
    // A new child widget lies on top of its siblings and would cover the bar where they meet.
    m_controls->raise();
    if (!opened) {
        // The error takes the player's place, and no signals are connected for a movie that did
        // not open.
        m_moviePlayer->setMessage(m_movie->errorString());
        m_ready = true;
        return;
    }
    const quint64 generation = m_generation;
    connect(m_movie.get(), &Movie::loaded, this, [this, generation] {
        if (generation != m_generation)
            return;
        m_ready = true;
        // If the slideshow is paused by now, the movie waits; updateControls() starts it when the
        // pause ends.
        if (!m_slideshow.isPaused())
            m_movie->play();
    });
    connect(m_movie.get(), &Movie::failed, this, [this, generation](const QString& error) {
        if (generation != m_generation)
            return;
        m_ready = true;
        if (m_moviePlayer)
            m_moviePlayer->setMessage(error);
    });
    connect(m_movie->player(), &QMediaPlayer::mediaStatusChanged, this, [this, generation](QMediaPlayer::MediaStatus status) {
        // Only the end of the media moves the slideshow on; other status changes are ignored.
        if (generation == m_generation && status == QMediaPlayer::EndOfMedia)
            m_slideshow.movieDidEnd();
    });
}

void SlideshowView::showFile(const QString& path)
{
    m_icon = iconForFile(path);
    // The path is empty for an item that gave no local file.
    m_caption = path.isEmpty() ? localizedString(QStringLiteral("No File")) : QFileInfo(path).fileName();
    m_ready = true;
}

void SlideshowView::updateControls()
{
    const qsizetype count = m_slideshow.itemCount();
    const qsizetype index = m_slideshow.indexOfCurrentSlideshowItem();
    // An empty slideshow has index -1 and count 0, which would read "0 / 0", so it gets words
    // instead. Item 2 of 7, on the second page of a 12-page PDF, reads "3 / 7  (Page 2 / 12)".
    QString place = count == 0 ? localizedString(QStringLiteral("No Items"))
                               : QStringLiteral("%1 / %2").arg(index + 1).arg(count);
    if (m_slideshow.currentSlideKind() == Slideshow::SlideKind::PDF && m_slideshow.pageCount() > 1)
        place += QStringLiteral("  (%1 %2 / %3)")
                     .arg(localizedString(QStringLiteral("Page")))
                     .arg(m_slideshow.currentPage() + 1)
                     .arg(m_slideshow.pageCount());
    m_placeLabel->setText(place);
    m_pauseButton->setText(m_slideshow.isPaused() ? localizedString(QStringLiteral("Play"))
                                                  : localizedString(QStringLiteral("Pause")));
    // A single PDF can still be paged through, so several pages are enough to enable the buttons.
    m_previousButton->setEnabled(count > 1 || m_slideshow.pageCount() > 1);
    m_nextButton->setEnabled(count > 1 || m_slideshow.pageCount() > 1);
    // This is how a pause of the slideshow reaches the movie. m_ready holds it back until loading
    // has succeeded or failed, and the Loaded test below keeps a failed movie from being started.
    if (m_movie && m_ready) {
        if (m_slideshow.isPaused())
            m_movie->stop();
        else if (!m_movie->isPlaying() && m_movie->status() == Movie::Status::Loaded)
            m_movie->play();
    }
}

// Children are placed by hand because the slide is painted straight onto this widget. At 1920x1080
// the bar begins at y = 1036 and the player fills the 1036 rows above it.
void SlideshowView::layoutChildren()
{
    m_controls->setGeometry(0, height() - ControlsHeight, width(), ControlsHeight);
    if (m_moviePlayer)
        m_moviePlayer->setGeometry(QRect(QPoint(0, 0), slideArea()));
}

void SlideshowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    // A PDF page is rendered anew for the new size; a picture is not decoded again but scaled by
    // paintEvent() from what is already held.
    if (m_document)
        renderPage();
}

void SlideshowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect area(QPoint(0, 0), slideArea());
    if (!m_slideImage.isNull()) {
        // Dividing by the image's own pixel ratio gives logical units, matching the area. Pictures
        // decoded below their full size for the screen are fitted here once more, and small ones
        // are enlarged up to the limit.
        const QSize shown = fittedSize(m_slideImage.size() / m_slideImage.devicePixelRatio(), area.size());
        QRect target(QPoint(0, 0), shown);
        target.moveCenter(area.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_slideImage);
        return;
    }
    // Nothing has arrived yet or there is no item: the window stays black.
    if (m_icon.isNull() && m_caption.isEmpty())
        return;
    QRect iconRect(0, 0, IconSize, IconSize);
    // Raised by 30 to leave room for the caption. In an area of 1920x1036 the icon covers rows 360
    // to 615 and the caption starts at 639.
    iconRect.moveCenter(area.center() - QPoint(0, 30));
    if (!m_icon.isNull())
        painter.drawImage(iconRect, m_icon);
    QFont font = painter.font();
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect captionRect(area.left() + 40, iconRect.bottom() + 24, area.width() - 80, 80);
    painter.drawText(captionRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_caption);
}

void SlideshowView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // The window is only hidden and deleted later, so this handler can still finish.
        m_slideshow.stopSlideshow(nullptr);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        m_slideshow.goToNextSlide(nullptr);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        m_slideshow.goToPreviousSlide(nullptr);
        break;
    case Qt::Key_Space:
        m_slideshow.togglePause(nullptr);
        break;
    case Qt::Key_Home:
        m_slideshow.goToFirstSlide(nullptr);
        break;
    case Qt::Key_End:
        m_slideshow.goToLastSlide(nullptr);
        break;
    default:
        // Returns without accept(), leaving other keys to Qt's default handling.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SlideshowView::mouseMoveEvent(QMouseEvent* event)
{
    m_controls->show();
    m_controls->raise();
    // Undoes the blank cursor set when the timer ran out; restarting the timer next gives the bar
    // its full idle time again.
    unsetCursor();
    m_hideControlsTimer.start(ControlsIdleInterval);
    QWidget::mouseMoveEvent(event);
}

void SlideshowView::closeEvent(QCloseEvent* event)
{
    // Closing the window (from the window manager) ends the slideshow.
    event->ignore();
    // Since the event is ignored, Qt does not close the window itself; stopSlideshow() hides it,
    // schedules its deletion and informs the data source.
    m_slideshow.stopSlideshow(nullptr);
}

} // namespace platform
