#include "platform/pdf/PDFView.h"

#include "platform/core/Accessors.h"

#include <QPainter>
#include <QPdfPageNavigator>
#include <QScrollBar>

#include <algorithm>

namespace platform {

namespace {
constexpr double ZoomStep = 1.25;
}

PDFView::PDFView(QWidget* parent) : QPdfView(parent)
{
    setPageMode(PageMode::MultiPage);
    setBackgroundColor(m_backgroundColor);
    connect(pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &PDFView::pageChanged);
    connect(this, &QPdfView::zoomFactorChanged, this, &PDFView::scaleChanged);
    connect(this, &QPdfView::zoomModeChanged, this, &PDFView::scaleChanged);
}

void PDFView::setPdfDocument(PDFDocument* document)
{
    m_document = document;
    m_selection = PDFSelection();
    setDocument(document);
    Q_EMIT pageChanged();
}

void PDFView::setDisplayMode(int mode)
{
    mode = std::clamp(mode, int(SinglePage), int(TwoUpContinuous));
    if (mode == m_displayMode)
        return;
    m_displayMode = mode;
    setPageMode(mode == SinglePage || mode == TwoUp ? PageMode::SinglePage : PageMode::MultiPage);
    Q_EMIT displayModeChanged();
}

double PDFView::scaleFactor() const
{
    if (zoomMode() != ZoomMode::FitInView || !m_document || m_document->pageCount() <= 0)
        return zoomFactor();
    // Fitting: the factor at which the current page fills the viewport.
    const QSizeF points = m_document->pagePointSize(currentPageIndex());
    if (points.isEmpty())
        return zoomFactor();
    const QSizeF pixels = points * logicalDpiX() / 72.0;
    const QSize area = viewport()->size() - QSize(2 * documentMargins().left(), 2 * documentMargins().top());
    return std::min(area.width() / pixels.width(), area.height() / pixels.height());
}

void PDFView::setScaleFactor(double factor)
{
    factor = std::clamp(factor, MinimumScaleFactor, MaximumScaleFactor);
    setZoomMode(ZoomMode::Custom);
    setZoomFactor(factor);
}

void PDFView::setAutoScales(bool flag)
{
    setZoomMode(flag ? ZoomMode::FitInView : ZoomMode::Custom);
}

bool PDFView::canZoomIn() const { return m_document && scaleFactor() < MaximumScaleFactor; }
bool PDFView::canZoomOut() const { return m_document && scaleFactor() > MinimumScaleFactor; }

int PDFView::currentPageIndex() const { return pageNavigator()->currentPage(); }

bool PDFView::canGoToPreviousPage() const { return m_document && currentPageIndex() > 0; }

bool PDFView::canGoToNextPage() const { return m_document && currentPageIndex() + 1 < m_document->pageCount(); }

void PDFView::goToPage(int page)
{
    if (!m_document || page < 0 || page >= m_document->pageCount())
        return;
    pageNavigator()->jump(page, QPointF(), pageNavigator()->currentZoom());
}

void PDFView::goToPreviousPage(QObject*)
{
    if (canGoToPreviousPage())
        goToPage(currentPageIndex() - 1);
}

void PDFView::goToNextPage(QObject*)
{
    if (canGoToNextPage())
        goToPage(currentPageIndex() + 1);
}

void PDFView::zoomIn(QObject*) { setScaleFactor(scaleFactor() * ZoomStep); }

void PDFView::zoomOut(QObject*) { setScaleFactor(scaleFactor() / ZoomStep); }

void PDFView::setCurrentSelection(const PDFSelection& selection)
{
    m_selection = selection;
    if (!selection.isEmpty()) {
        pageNavigator()->jump(selection.page, selection.bounds.topLeft(), pageNavigator()->currentZoom());
    }
    viewport()->update();
}

void PDFView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color.isValid() ? color : QColor::fromRgbF(0.5, 0.5, 0.5);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Dark, m_backgroundColor);
    setPalette(palette);
    viewport()->update();
}

const KeyValueAccessors* PDFView::accessors() const
{
    static const Accessors<PDFView> table = Accessors<PDFView>(Object::accessors())
                                                .property(QStringLiteral("backgroundColor"), &PDFView::backgroundColor,
                                                          &PDFView::setBackgroundColor);
    return &table;
}

void PDFView::resizeEvent(QResizeEvent* event)
{
    QPdfView::resizeEvent(event);
    if (autoScales() && m_document)
        Q_EMIT scaleChanged();
}

void PDFView::paintEvent(QPaintEvent* event)
{
    QPdfView::paintEvent(event);
    if (m_selection.isEmpty() || !m_document || m_selection.page != currentPageIndex() ||
        pageMode() != PageMode::SinglePage)
        return;
    // The selection over the page shown alone: its bounds scaled from points to the page's pixels.
    QPainter painter(viewport());
    const double scale = scaleFactor() * logicalDpiX() / 72.0;
    const QSizeF pageSize = m_document->pagePointSize(m_selection.page) * scale;
    const double left = std::max<double>(documentMargins().left(), (viewport()->width() - pageSize.width()) / 2.0) -
                        horizontalScrollBar()->value();
    const double top = documentMargins().top() - verticalScrollBar()->value();
    const QRectF bounds(left + m_selection.bounds.x() * scale, top + m_selection.bounds.y() * scale,
                        m_selection.bounds.width() * scale, m_selection.bounds.height() * scale);
    painter.fillRect(bounds, QColor(255, 220, 0, 110));
}

} // namespace platform
