#pragma once

#include "platform/core/Object.h"
#include "platform/pdf/PDFDocument.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QVector>

class QPdfPageRenderer;

namespace platform {

// The PDF viewer: pages laid out by the view itself in four display modes, zoom steps, auto-scaling,
// page navigation and a current text selection drawn over its page in every mode. Display modes: 0
// single page, 1 single page continuous, 2 two pages side by side, 3 two pages side by side continuous.
// Two-up modes pair pages 1–2, 3–4, ... (a last odd page stands alone on the left); the single modes
// show one page or pair at a time, the continuous ones all of them in a column. Pages render on the
// page renderer's own thread, only those in sight, and are drawn scaled from an earlier image (or
// white) until their image at the present size arrives, so painting never waits for the renderer.
//
// A scroll area of its own, not Qt's view, which has no two-up layout. Pictures far out of sight, or asked
// for an earlier document, are dropped.
class PDFView : public QAbstractScrollArea, public Object {
    Q_OBJECT

public:
    enum DisplayMode { SinglePage = 0, SinglePageContinuous = 1, TwoUp = 2, TwoUpContinuous = 3 };

    explicit PDFView(QWidget* parent = nullptr);
    ~PDFView() override;

    PDFDocument* pdfDocument() const { return m_document; }
    // Shows document (not owned; may be null for an empty view), at its first page.
    void setPdfDocument(PDFDocument* document);

    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode);
    bool displaysTwoUp() const { return m_displayMode == TwoUp || m_displayMode == TwoUpContinuous; }
    bool displaysContinuously() const
    {
        return m_displayMode == SinglePageContinuous || m_displayMode == TwoUpContinuous;
    }
    // The zoom factor (1.0 shows a point as a pixel at 72 dpi); while auto-scaling, the factor at which
    // the current page, or pair, fits the view. Setting one ends auto-scaling; it is clamped to the range.
    double scaleFactor() const;
    void setScaleFactor(double factor);
    bool autoScales() const { return m_autoScales; }
    void setAutoScales(bool flag);
    static constexpr double MinimumScaleFactor = 0.1;
    static constexpr double MaximumScaleFactor = 10.0;
    bool canZoomIn() const;
    bool canZoomOut() const;

    // The page shown (the first of its pair); in continuous modes the one at the top of the view.
    int currentPageIndex() const { return m_currentPage; }
    bool canGoToPreviousPage() const;
    bool canGoToNextPage() const;
    void goToPage(int page);

    PDFSelection currentSelection() const { return m_selection; }
    // Makes selection current and scrolls it into view; an empty one clears it.
    void setCurrentSelection(const PDFSelection& selection);
    void clearSelection() { setCurrentSelection(PDFSelection()); }

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

    // The page under a point of the viewport and the point in the page's points (from its top left);
    // -1 when no page is there.
    int pageAtPoint(const QPointF& point, QPointF* pointInPage = nullptr) const;

    // Where page lies in the viewport's coordinates now; empty when it is not laid out (another page of
    // a single mode, or no document).
    QRectF pageRectInViewport(int page) const;
    // Whether page's image at the present size has arrived from the renderer.
    bool isPageRendered(int page) const;

    Q_INVOKABLE void goToPreviousPage(QObject* sender);
    Q_INVOKABLE void goToNextPage(QObject* sender);
    Q_INVOKABLE void zoomIn(QObject* sender);
    Q_INVOKABLE void zoomOut(QObject* sender);

Q_SIGNALS:
    void pageChanged();
    void scaleChanged();
    void displayModeChanged();
    // A page's image arrived and was drawn.
    void pageRendered(int page);

protected:
    // "backgroundColor" (a colour), for binding to the settings.
    const KeyValueAccessors* accessors() const override;
    void paintEvent(QPaintEvent* event) override;
    // While fitting, a new size is a new zoom factor.
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // One page (or pair) at a time, Page Down and Page Up past the end of the one shown go to the next
    // or previous; Home and End to the first and last.
    void keyPressEvent(QKeyEvent* event) override;
    // Dragging over a page selects its text (within that page).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int pageCount() const { return int(m_pagePointSizes.size()); }
    QSizeF pagePointSize(int page) const { return m_pagePointSizes.value(page); }
    // The first page of the pair page belongs to (page itself one-up).
    int spreadStart(int page) const { return displaysTwoUp() ? page - page % 2 : page; }
    int spreadStep() const { return displaysTwoUp() ? 2 : 1; }
    double pixelsPerPoint() const;
    double fittingScaleFactor() const;
    // Lays the pages out at the present zoom, in document coordinates, and sets the scroll ranges.
    void layOutPages();
    QPointF documentOffset() const;
    void setCurrentPage(int page);
    void updateCurrentPageFromScrolling();
    void scrollToPage(int page, const QPointF& pointInPage = QPointF());
    void dragTo(const QPointF& point);
    void pageImageArrived(int page, QSize size, const QImage& image, quint64 requestId);

    PDFDocument* m_document = nullptr;
    QPdfPageRenderer* m_renderer = nullptr;
    int m_displayMode = SinglePageContinuous;
    bool m_autoScales = false;
    double m_zoomFactor = 1.0;
    int m_currentPage = 0;
    bool m_laying = false;
    // Where a drag began: its page and point in the page; page -1 while no drag runs.
    int m_dragPage = -1;
    QPointF m_dragStart;
    PDFSelection m_selection;
    QColor m_backgroundColor = QColor::fromRgbF(0.5, 0.5, 0.5);
    // The pages' sizes in points, read once per document.
    QVector<QSizeF> m_pagePointSizes;
    // Page rectangles in document coordinates (pixels at the present zoom); empty for pages not laid out.
    QVector<QRectF> m_pageRects;
    QSizeF m_documentSize;
    // The last image of each page, and the requests on their way (page to the size asked for).
    QHash<int, QImage> m_pageImages;
    QHash<int, QSize> m_pendingSizes;
    // The requests made for the document shown: a picture that arrives for an earlier one is dropped.
    QSet<quint64> m_requests;
};

} // namespace platform
