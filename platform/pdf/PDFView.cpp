/*
 * Lays out a PDF's pages in a scrolling viewport and paints them from images rendered in the
 * background. Page rectangles are kept in unscrolled document pixels; documentOffset() moves them
 * into the viewport, and scaleFactor() times pixelsPerPoint() converts from points. A change of
 * document, mode or zoom sets its state, lays the pages out again, scrolls and then signals.
 * Painting requests the images it lacks, and pageImageArrived() stores them and repaints. While
 * m_laying is set, scrolling done by the code does not change the current page.
 */
#include "platform/pdf/PDFView.h"

#include "platform/core/Accessors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfPageRenderer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr double ZoomStep = 1.25;
// Around the pages and between them, in view pixels.
constexpr double Margin = 6.0;
// Both fittingScaleFactor() and layOutPages() count these distances; if they differed, a fitted
// page would no longer match the view.
constexpr double Spacing = 6.0;
// Images kept for pages this far out of sight, so scrolling back shows them at once.
constexpr int KeptPagesAround = 2;
} // namespace

PDFView::PDFView(QWidget* parent) : QAbstractScrollArea(parent)
{
    m_renderer = new QPdfPageRenderer(this);
    m_renderer->setRenderMode(QPdfPageRenderer::RenderMode::MultiThreaded);
    connect(m_renderer, &QPdfPageRenderer::pageRendered, this,
            [this](int page, QSize size, const QImage& image, QPdfDocumentRenderOptions, quint64 requestId) {
                pageImageArrived(page, size, image, requestId);
            });
    setFrameShape(QFrame::NoFrame);
    // paintEvent() fills the ground itself.
    viewport()->setAutoFillBackground(false);
    setBackgroundColor(m_backgroundColor);
}

// The renderer is a child object and is destroyed only after this body, so it lets go of the
// document first.
PDFView::~PDFView() { m_renderer->setDocument(nullptr); }

// Null empties the view. The page sizes are copied here once, so the document has to be loaded
// before it is set.
void PDFView::setPdfDocument(PDFDocument* document)
{
    m_document = document;
    m_renderer->setDocument(document);
    m_pagePointSizes = document ? document->pagePointSizes() : QVector<QSizeF>();
    m_selection = PDFSelection();
    m_pageImages.clear();
    m_pendingSizes.clear();
    // Forgetting the request ids makes pageImageArrived() drop images still on their way from the
    // previous document.
    m_requests.clear();
    m_currentPage = 0;
    layOutPages();
    scrollToPage(0);
    viewport()->update();
    Q_EMIT pageChanged();
    if (m_autoScales)
        Q_EMIT scaleChanged();
}

void PDFView::setDisplayMode(int mode)
{
    mode = std::clamp(mode, int(SinglePage), int(TwoUpContinuous));
    if (mode == m_displayMode)
        return;
    const int page = m_currentPage;
    m_displayMode = mode;
    // Set before the layout, because when modes are not continuous only the current page or pair
    // is laid out.
    m_currentPage = pageCount() > 0 ? spreadStart(std::min(page, pageCount() - 1)) : 0;
    layOutPages();
    scrollToPage(m_currentPage);
    viewport()->update();
    Q_EMIT displayModeChanged();
    if (m_currentPage != page)
        Q_EMIT pageChanged();
    if (m_autoScales)
        Q_EMIT scaleChanged();
}

// At 96 dots per inch a point is 1.33 pixels, so a page 612 points wide takes 816 pixels at scale
// 1.
double PDFView::pixelsPerPoint() const { return logicalDpiX() / 72.0; }

double PDFView::fittingScaleFactor() const
{
    if (pageCount() <= 0)
        return m_zoomFactor;
    // The current page, or pair, whole in the view.
    const int first = spreadStart(m_currentPage);
    QSizeF points = pagePointSize(first);
    if (displaysTwoUp() && first + 1 < pageCount()) {
        const QSizeF second = pagePointSize(first + 1);
        points = QSizeF(points.width() + second.width(), std::max(points.height(), second.height()));
    }
    // A page without width or height would lead to a division by zero below.
    if (points.isEmpty())
        return m_zoomFactor;
    const double spacing = displaysTwoUp() ? Spacing : 0.0;
    // At least one pixel, so a view smaller than its margins still gives a positive factor.
    const double width = std::max(1.0, viewport()->width() - 2 * Margin - spacing);
    const double height = std::max(1.0, viewport()->height() - 2 * Margin);
    // The tighter direction decides. A 612 by 792 point page at 96 dots per inch in an 800 by 600
    // view gives 788 / 816 = 0.97 across and 588 / 1056 = 0.56 down, so 0.56 is taken before the
    // limits apply.
    const double factor = std::min(width / (points.width() * pixelsPerPoint()), height / (points.height() * pixelsPerPoint()));
    return std::clamp(factor, MinimumScaleFactor, MaximumScaleFactor);
}

double PDFView::scaleFactor() const { return m_autoScales ? fittingScaleFactor() : m_zoomFactor; }

void PDFView::setScaleFactor(double factor)
{
    factor = std::clamp(factor, MinimumScaleFactor, MaximumScaleFactor);
    // While the view scales itself, an equal factor still goes through, because this call also
    // ends the automatic scaling.
    if (!m_autoScales && qFuzzyCompare(factor, m_zoomFactor))
        return;
    const int page = m_currentPage;
    m_autoScales = false;
    m_zoomFactor = factor;
    layOutPages();
    scrollToPage(page);
    viewport()->update();
    Q_EMIT scaleChanged();
}

void PDFView::setAutoScales(bool flag)
{
    if (flag == m_autoScales)
        return;
    // Taken over while still fitting, so the pages keep their size when automatic scaling ends.
    if (!flag)
        m_zoomFactor = fittingScaleFactor();
    m_autoScales = flag;
    const int page = m_currentPage;
    layOutPages();
    scrollToPage(page);
    viewport()->update();
    Q_EMIT scaleChanged();
}

bool PDFView::canZoomIn() const { return m_document && scaleFactor() < MaximumScaleFactor; }
bool PDFView::canZoomOut() const { return m_document && scaleFactor() > MinimumScaleFactor; }

bool PDFView::canGoToPreviousPage() const { return m_document && spreadStart(m_currentPage) > 0; }

bool PDFView::canGoToNextPage() const
{
    // With 10 pages, a start of 8 and a step of 2 give 10, which is not below 10: there is no next
    // page.
    return m_document && spreadStart(m_currentPage) + spreadStep() < pageCount();
}

void PDFView::goToPage(int page)
{
    if (!m_document || page < 0 || page >= pageCount())
        return;
    page = spreadStart(page);
    const int previous = m_currentPage;
    m_currentPage = page;
    // Outside the continuous modes the new page has no rectangle until it is laid out, and
    // scrollToPage() needs one.
    if (!displaysContinuously())
        layOutPages();
    scrollToPage(page);
    viewport()->update();
    if (page != previous)
        Q_EMIT pageChanged();
}

void PDFView::goToPreviousPage(QObject*)
{
    if (canGoToPreviousPage())
        goToPage(spreadStart(m_currentPage) - spreadStep());
}

void PDFView::goToNextPage(QObject*)
{
    if (canGoToNextPage())
        goToPage(spreadStart(m_currentPage) + spreadStep());
}

// The step starts from the scale in effect: a view fitted at 0.5 goes to a fixed 0.625.
void PDFView::zoomIn(QObject*) { setScaleFactor(scaleFactor() * ZoomStep); }

void PDFView::zoomOut(QObject*) { setScaleFactor(scaleFactor() / ZoomStep); }

// Changes the number and signals, without laying out or scrolling, so it can be called while the
// view scrolls.
void PDFView::setCurrentPage(int page)
{
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    Q_EMIT pageChanged();
}

// Rebuilds the page rectangles, the document's size and the scroll ranges from the scale, mode,
// current page and viewport size. It has to run after any of these changes, and before code that
// reads m_pageRects.
void PDFView::layOutPages()
{
    // Setting a range can move a bar's value and so call scrollContentsBy(); the flag keeps that
    // from choosing another current page.
    m_laying = true;
    const int pages = pageCount();
    // Pages that are not laid out keep an empty rectangle, which the other methods take as not
    // shown.
    m_pageRects = QVector<QRectF>(pages);
    const double scale = scaleFactor() * pixelsPerPoint();
    const int perRow = displaysTwoUp() ? 2 : 1;
    int first = 0;
    int last = pages;
    if (!displaysContinuously() && pages > 0) {
        first = spreadStart(std::clamp(m_currentPage, 0, pages - 1));
        last = std::min(pages, first + perRow);
    }
    // Rows of one page or a pair, each row as high as its tallest page and centred across the widest.
    struct Row {
        int first;
        int count;
        double width;
        double height;
    };
    QVector<Row> rows;
    double widest = 0.0;
    for (int page = first; page < last; page += perRow) {
        Row row{page, std::min(perRow, last - page), 0.0, 0.0};
        for (int index = page; index < page + row.count; ++index) {
            const QSizeF size = pagePointSize(index) * scale;
            row.width += size.width() + (index > page ? Spacing : 0.0);
            row.height = std::max(row.height, size.height());
        }
        // A last page without its partner keeps the left place, the right one stays empty.
        if (row.count < perRow)
            row.width += Spacing + row.width;
        widest = std::max(widest, row.width);
        rows.append(row);
    }
    double top = Margin;
    for (const Row& row : rows) {
        double left = Margin + (widest - row.width) / 2.0;
        for (int index = row.first; index < row.first + row.count; ++index) {
            const QSizeF size = pagePointSize(index) * scale;
            // Pages are centred in their row's height. For a pair of 100 by 200 and 80 by 100
            // pixels in the widest row, the row is 186 wide and 200 high; the first page stands at
            // (6, 6), the second at (112, 56).
            m_pageRects[index] = QRectF(QPointF(left, top + (row.height - size.height()) / 2.0), size);
            left += size.width() + Spacing;
        }
        top += row.height + Spacing;
    }
    // The last row added a spacing that no row follows, so it is taken off again: one row 200 high
    // ends with top at 212, and 212 - 6 + 6 leaves 6 pixels above and below it.
    m_documentSize = rows.isEmpty() ? QSizeF() : QSizeF(widest + 2 * Margin, top - Spacing + Margin);
    const QSize area = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, qRound(m_documentSize.width()) - area.width()));
    verticalScrollBar()->setRange(0, std::max(0, qRound(m_documentSize.height()) - area.height()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
    m_laying = false;
}

// Added to a position in the document, this gives its place in the viewport: scrolled down by 150,
// document height 200 appears at 50. In the continuous modes a short document stays at the top.
QPointF PDFView::documentOffset() const
{
    // A document narrower (or, one page at a time, shorter) than the view stands in its middle.
    const QSize area = viewport()->size();
    const double x = m_documentSize.width() < area.width() ? (area.width() - m_documentSize.width()) / 2.0
                                                            : -horizontalScrollBar()->value();
    double y = -verticalScrollBar()->value();
    if (m_documentSize.height() < area.height() && !displaysContinuously())
        y = (area.height() - m_documentSize.height()) / 2.0;
    return QPointF(x, y);
}

// Empty for a page out of range or not laid out; callers test for that before using it.
QRectF PDFView::pageRectInViewport(int page) const
{
    if (page < 0 || page >= m_pageRects.size() || m_pageRects[page].isEmpty())
        return QRectF();
    return m_pageRects[page].translated(documentOffset());
}

// pointInPage is in points from the page's top left and is scaled here. A page without a rectangle
// sends the view to the top.
void PDFView::scrollToPage(int page, const QPointF& pointInPage)
{
    if (page < 0 || page >= m_pageRects.size() || m_pageRects[page].isEmpty()) {
        verticalScrollBar()->setValue(0);
        return;
    }
    const double scale = scaleFactor() * pixelsPerPoint();
    // Near the document's end the bar stops short of the wanted page, and the page then topmost
    // would otherwise become the current one.
    m_laying = true;
    verticalScrollBar()->setValue(int(m_pageRects[page].top() - Margin + pointInPage.y() * scale));
    // A null point leaves the horizontal position alone; another is placed a third of the view's
    // width from the left.
    if (!pointInPage.isNull())
        horizontalScrollBar()->setValue(int(m_pageRects[page].left() + pointInPage.x() * scale - viewport()->width() / 3.0));
    m_laying = false;
}

void PDFView::scrollContentsBy(int, int)
{
    if (!m_laying)
        updateCurrentPageFromScrolling();
    viewport()->update();
}

void PDFView::updateCurrentPageFromScrolling()
{
    if (!displaysContinuously() || m_pageRects.isEmpty())
        return;
    // The first page whose lower part is still in sight.
    const double top = verticalScrollBar()->value() + Margin;
    for (int page = 0; page < m_pageRects.size(); ++page) {
        // For a first page ending at 206, a scroll of 198 gives 206 > 205 and the page stays
        // current; at 199, 206 > 206 fails and the next page takes over.
        if (m_pageRects[page].bottom() > top + 1.0) {
            setCurrentPage(spreadStart(page));
            return;
        }
    }
}

void PDFView::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        goToPage(0);
        return;
    case Qt::Key_End:
        // Without pages this asks for -1, which goToPage() refuses.
        goToPage(pageCount() - 1);
        return;
    case Qt::Key_PageDown:
        // Page Down turns the page only once the bar is at its end; before that the base class
        // scrolls within the page.
        if (!displaysContinuously() && bar->value() >= bar->maximum() && canGoToNextPage()) {
            goToNextPage(nullptr);
            return;
        }
        break;
    case Qt::Key_PageUp:
        if (!displaysContinuously() && bar->value() <= bar->minimum() && canGoToPreviousPage()) {
            goToPreviousPage(nullptr);
            // Going back lands at the previous page's bottom, so reading continues upwards. It
            // follows the page change, which scrolls to the top.
            bar->setValue(bar->maximum());
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Gives -1 in the margins and gaps and then leaves pointInPage untouched. Pixels are divided by
// the scale: 200 pixels into a page at 1.33 pixels per point are 150 points.
int PDFView::pageAtPoint(const QPointF& point, QPointF* pointInPage) const
{
    const double scale = scaleFactor() * pixelsPerPoint();
    for (int page = 0; page < m_pageRects.size(); ++page) {
        const QRectF rect = pageRectInViewport(page);
        if (!rect.isEmpty() && rect.contains(point)) {
            if (pointInPage)
                *pointInPage = (point - rect.topLeft()) / scale;
            return page;
        }
    }
    return -1;
}

void PDFView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_document) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The start is kept in points on its page, so scrolling during the drag does not shift it. A
    // press beside the pages stores -1, and later moves go to the base class.
    m_dragPage = pageAtPoint(event->position(), &m_dragStart);
    clearSelection();
}

void PDFView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragPage < 0 || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    dragTo(event->position());
}

void PDFView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragPage >= 0 && event->button() == Qt::LeftButton) {
        dragTo(event->position());
        m_dragPage = -1;
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PDFView::dragTo(const QPointF& point)
{
    // Past the page's edges the drag goes on at the edge: the selection stays on its page.
    const QRectF rect = pageRectInViewport(m_dragPage);
    if (rect.isEmpty() || !m_document)
        return;
    const double scale = scaleFactor() * pixelsPerPoint();
    const QPointF inside(std::clamp(point.x(), rect.left(), rect.right()), std::clamp(point.y(), rect.top(), rect.bottom()));
    // Worked out anew from the start at each move, so the selection can shrink as well as grow,
    // and is empty where no text lies between.
    m_selection = m_document->selectionBetweenPoints(m_dragPage, m_dragStart, (inside - rect.topLeft()) / scale);
    viewport()->update();
}

// An older image that is merely scaled does not count. The size has to be computed as paintEvent()
// computes the one it requests.
bool PDFView::isPageRendered(int page) const
{
    const auto image = m_pageImages.constFind(page);
    const QRectF rect = pageRectInViewport(page);
    return image != m_pageImages.constEnd() && !rect.isEmpty() &&
           image->size() == (rect.size() * devicePixelRatioF()).toSize();
}

void PDFView::pageImageArrived(int page, QSize size, const QImage& image, quint64 requestId)
{
    if (!m_requests.remove(requestId))
        return;
    const auto pending = m_pendingSizes.constFind(page);
    // After a zoom the entry already holds the newer size: an image of 800 by 1120 leaves a
    // pending 1000 by 1400 in place, so that one is not requested twice.
    if (pending != m_pendingSizes.constEnd() && *pending == size)
        m_pendingSizes.remove(page);
    // A null image is not stored; with its pending entry gone, a later paint asks again.
    if (!m_document || page >= pageCount() || image.isNull())
        return;
    // Stored even when the zoom has moved on, since paintEvent() can stretch it until the right
    // one comes.
    m_pageImages.insert(page, image);
    viewport()->update();
    Q_EMIT pageRendered(page);
}

void PDFView::setBackgroundColor(const QColor& color)
{
    // An invalid colour stands for the default, a middle grey.
    m_backgroundColor = color.isValid() ? color : QColor::fromRgbF(0.5, 0.5, 0.5);
    viewport()->update();
}

const KeyValueAccessors* PDFView::accessors() const
{
    // Built at the first call and shared by all views: the entries of Object::accessors() plus the
    // background colour, readable and settable by name.
    static const Accessors<PDFView> table = Accessors<PDFView>(Object::accessors())
                                                .property(QStringLiteral("backgroundColor"), &PDFView::backgroundColor,
                                                          &PDFView::setBackgroundColor);
    return &table;
}

void PDFView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int page = m_currentPage;
    layOutPages();
    // A fitted page changes size with the view, so its scroll position is set again; at a fixed
    // scale the reader's place is kept.
    if (m_autoScales)
        scrollToPage(page);
    if (m_autoScales && m_document)
        Q_EMIT scaleChanged();
}

void PDFView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_backgroundColor);
    if (!m_document)
        return;
    const QRectF visible = viewport()->rect();
    const double ratio = devicePixelRatioF();
    int firstVisible = -1;
    int lastVisible = -1;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int page = 0; page < m_pageRects.size(); ++page) {
        const QRectF rect = pageRectInViewport(page);
        if (rect.isEmpty() || !rect.intersects(visible))
            continue;
        if (firstVisible < 0)
            firstVisible = page;
        lastVisible = page;
        painter.fillRect(rect.translated(1, 1), QColor(0, 0, 0, 60));
        // Pages render with a transparent ground: paper first.
        painter.fillRect(rect, Qt::white);
        const auto image = m_pageImages.constFind(page);
        if (image != m_pageImages.constEnd())
            painter.drawImage(rect, *image);
        // The picture at the present size is asked for once; until it comes, the older one scaled.
        const QSize wanted = (rect.size() * ratio).toSize();
        // Images are measured in device pixels: a page of 816 by 1056 at ratio 2 wants 1632 by
        // 2112. A page with nothing pending yields an invalid size, which differs from any wanted
        // one.
        if ((image == m_pageImages.constEnd() || image->size() != wanted) && m_pendingSizes.value(page) != wanted &&
            !wanted.isEmpty()) {
            m_pendingSizes.insert(page, wanted);
            m_requests.insert(m_renderer->requestPage(page, wanted));
        }
    }
    // Pictures of pages far out of sight go: a long document never holds all its pages at once.
    for (auto image = m_pageImages.begin(); image != m_pageImages.end();) {
        // With pages 10 and 11 in sight, the images of 8 to 13 stay. With none in sight, all go.
        if (firstVisible < 0 || image.key() < firstVisible - KeptPagesAround || image.key() > lastVisible + KeptPagesAround)
            image = m_pageImages.erase(image);
        else
            ++image;
    }
    if (m_selection.isEmpty())
        return;
    // The selection over its page, its bounds scaled from points to the page's pixels.
    const QRectF page = pageRectInViewport(m_selection.page);
    if (page.isEmpty())
        return;
    const double scale = scaleFactor() * pixelsPerPoint();
    const QRectF bounds(page.left() + m_selection.bounds.x() * scale, page.top() + m_selection.bounds.y() * scale,
                        m_selection.bounds.width() * scale, m_selection.bounds.height() * scale);
    painter.fillRect(bounds, QColor(255, 220, 0, 110));
}

// Stores the selection and brings it into view if it is not wholly visible. An empty one just
// clears the highlight.
void PDFView::setCurrentSelection(const PDFSelection& selection)
{
    m_selection = selection;
    if (!selection.isEmpty() && m_document && selection.page < pageCount()) {
        const int page = spreadStart(selection.page);
        // The page is switched and laid out first, since the rectangle read below is empty for a
        // page not shown.
        if (!displaysContinuously() && page != spreadStart(m_currentPage)) {
            m_currentPage = page;
            layOutPages();
            Q_EMIT pageChanged();
        }
        // The selection's line a little below the top of the view.
        const QRectF rect = m_pageRects.value(selection.page);
        if (!rect.isEmpty()) {
            const double scale = scaleFactor() * pixelsPerPoint();
            const QRectF bounds(rect.left() + selection.bounds.x() * scale, rect.top() + selection.bounds.y() * scale,
                                selection.bounds.width() * scale, selection.bounds.height() * scale);
            // The visible part in document pixels, the same coordinates as bounds, so no offset is
            // applied.
            const QRectF shown(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
            if (!shown.contains(bounds)) {
                // Keeps the scrolling from making the page at the top of the view current; the
                // selection's own page is set below.
                m_laying = true;
                // In a view 600 high, a selection at 1000 scrolls to 850 and so stands 150 below
                // the top.
                verticalScrollBar()->setValue(int(bounds.top() - viewport()->height() / 4.0));
                if (bounds.right() > shown.right() || bounds.left() < shown.left())
                    horizontalScrollBar()->setValue(int(bounds.left() - Margin));
                m_laying = false;
            }
            if (displaysContinuously())
                setCurrentPage(spreadStart(selection.page));
        }
    }
    viewport()->update();
}

} // namespace platform
