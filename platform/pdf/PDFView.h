#pragma once

#include "platform/core/Object.h"
#include "platform/pdf/PDFDocument.h"

#include <QColor>
#include <QPdfView>

namespace platform {

// The PDF viewer: a Qt Pdf view with display modes, zoom steps, auto-scaling, page navigation and a
// current text selection. Display modes: 0 single page, 1 single page continuous, 2 two pages side by
// side, 3 two pages side by side continuous; the two-up modes lay the pages out as their one-up
// counterparts (the underlying view draws one column) but are kept and reported as chosen.
class PDFView : public QPdfView, public Object {
    Q_OBJECT

public:
    enum DisplayMode { SinglePage = 0, SinglePageContinuous = 1, TwoUp = 2, TwoUpContinuous = 3 };

    explicit PDFView(QWidget* parent = nullptr);

    PDFDocument* pdfDocument() const { return m_document; }
    // Shows document (not owned; may be null for an empty view).
    void setPdfDocument(PDFDocument* document);

    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode);
    // The zoom factor; setting one ends auto-scaling. Clamped to the view's zoom range.
    double scaleFactor() const;
    void setScaleFactor(double factor);
    bool autoScales() const { return zoomMode() == ZoomMode::FitInView; }
    void setAutoScales(bool flag);
    static constexpr double MinimumScaleFactor = 0.1;
    static constexpr double MaximumScaleFactor = 10.0;
    bool canZoomIn() const;
    bool canZoomOut() const;

    int currentPageIndex() const;
    bool canGoToPreviousPage() const;
    bool canGoToNextPage() const;
    void goToPage(int page);

    PDFSelection currentSelection() const { return m_selection; }
    // Makes selection current and scrolls it into view; an empty one clears it.
    void setCurrentSelection(const PDFSelection& selection);
    void clearSelection() { setCurrentSelection(PDFSelection()); }

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

    Q_INVOKABLE void goToPreviousPage(QObject* sender);
    Q_INVOKABLE void goToNextPage(QObject* sender);
    Q_INVOKABLE void zoomIn(QObject* sender);
    Q_INVOKABLE void zoomOut(QObject* sender);

Q_SIGNALS:
    void pageChanged();
    void scaleChanged();
    void displayModeChanged();

protected:
    // "backgroundColor" (a colour), for binding to the settings.
    const KeyValueAccessors* accessors() const override;
    void paintEvent(QPaintEvent* event) override;
    // While fitting, a new size is a new zoom factor.
    void resizeEvent(QResizeEvent* event) override;

private:
    PDFDocument* m_document = nullptr;
    int m_displayMode = SinglePageContinuous;
    PDFSelection m_selection;
    QColor m_backgroundColor = QColor::fromRgbF(0.5, 0.5, 0.5);
};

} // namespace platform
