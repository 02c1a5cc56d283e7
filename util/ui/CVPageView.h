#pragma once

#include "platform/text/AttributedString.h"
#include "platform/text/TextRange.h"
#include "platform/ui/view/View.h"

#include <QPageLayout>

#include <functional>
#include <memory>

class QAbstractTextDocumentLayout;
class QPainter;
class QPrinter;
class QTextDocument;

namespace platform {
class Error;
}

// Lays attributed text out into pages of the shared paper size, for printing and page-by-page drawing.
// The text lives in one document (the text storage) laid out by one layout; each page is one text
// container of the page size with a view of its own, stacked at y = (n - 1) x page height. The view grows
// by a page whenever the text does not fit yet and shrinks back when the text ends before the last page;
// its height is always the pages' height.
//
// The shared paper (sharedPaperLayout) is by default the locale's Letter or A4 with margins of 72 and 90
// points, until the kit keeps print settings. A line belongs to the page that holds its middle. It answers
// the printing questions (page range, page rectangles, each page centred on the paper), draws a page into any
// painter and prints every page onto a QPrinter (a PDF file in the tests); pictures larger than a page are
// scaled down to fit it.
class CVPageView : public platform::View {
    Q_OBJECT

public:
    struct PageRange {
        int location = 1;
        int length = 0;
    };

    // The shared paper: its size and margins, in points (by default the locale's paper with margins of 72
    // points left and right and 90 top and bottom).
    static QPageLayout sharedPaperLayout();
    static void setSharedPaperLayout(const QPageLayout& layout);
    // The part of the shared paper inside its margins, at the origin.
    static QRectF pageRect();
    static QRectF pageRectForLayout(const QPageLayout& layout);

    // Callers pass pageRect().
    explicit CVPageView(const QRectF& frame = pageRect(), QWidget* parent = nullptr);
    ~CVPageView() override;

    // Replaces the whole text; layout and pagination follow.
    void setAttributedString(const platform::AttributedString& string);
    QTextDocument* textStorage() const;
    QAbstractTextDocumentLayout* layoutManager() const;
    int numPages() const { return int(m_pages.size()); }
    // The characters laid out on a page (from 1); empty for a page without text or out of range.
    platform::TextRange characterRangeForPage(int page) const;

    // Printing answers: the pages, a page's rectangle in this view (from 1; empty out of range), and where
    // a page's rectangle goes on the paper (centred).
    bool knowsPageRange(PageRange& range) const;
    QRectF rectForPage(int page) const;
    QPointF locationOfPrintRect(const QRectF& rect) const;

    // Draws a page (from 1) with its top left at the painter's origin, one unit a point.
    void drawPage(int page, QPainter& painter) const;
    // Prints every page onto the shared paper, each centred on its sheet. A printer that cannot start
    // (a PDF file that cannot be written, say) answers false with the error filled in.
    bool print(QPrinter& printer, platform::Error* error = nullptr) const;
    // Every page as one page of a PDF document the size of a page (no paper margins), from the first; it
    // stops between pages, answering an empty document, as soon as cancelled answers true.
    QByteArray pdfData(const std::function<bool()>& cancelled = {}) const;

    void drawRect(const QRectF& dirtyRect) override;
    // Adds the view, then fits the frame to the pages.
    void addSubview(platform::View* view);

    // What the layout reports when it has filled a container (a page index from 0; -1 when the text did
    // not fit into the existing containers), atEnd when the text ended in it: the pages follow.
    void layoutDidCompleteForTextContainer(int container, bool atEnd);

private:
    class PageTextView;
    void relayout();
    void addPage();
    void removeLastPage();
    void updateFrame();
    void scaleAttachmentsDown();

    std::unique_ptr<QTextDocument> m_textStorage;
    QSizeF m_containerSize;
    QList<PageTextView*> m_pages;
};
