/*
 * Turns attributed text into a stack of page views and draws those pages on screen, on a printer
 * or into PDF bytes. New text goes into one text document whose page size is the container size;
 * relayout then reads the page count and adds or removes page views until the two agree. All three
 * outputs meet in drawPage, which paints one slice of the document, so a page looks the same in
 * each. The container size is fixed by the constructor's frame, while the shared paper is read
 * afresh when a page is placed for printing.
 */
#include "util/ui/CVPageView.h"

#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

#include <cmath>
#include <optional>

using namespace platform;

namespace {

// Holds the shared paper in a function-local static, made on first use. It is returned by
// reference so the setter can fill or empty it; empty means the locale's paper applies.
std::optional<QPageLayout>& sharedLayoutStorage()
{
    static std::optional<QPageLayout> layout;
    return layout;
}

QPageLayout defaultPaperLayout()
{
    // The fallback is worked out on each call and not stored, so a changed default locale shows at
    // once. QMarginsF takes left, top, right, bottom.
    const QLocale::Territory territory = QLocale().territory();
    const bool letter = territory == QLocale::UnitedStates || territory == QLocale::Canada || territory == QLocale::Mexico;
    return QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(72, 90, 72, 90), QPageLayout::Point);
}

} // namespace

// The view of one page: it draws its container's part of the text.
class CVPageView::PageTextView : public View {
public:
    PageTextView(const QRectF& frame, CVPageView* pageView) : View(frame), m_pageView(pageView) {}
    bool isFlipped() const override { return true; }
    void drawRect(const QRectF&) override
    {
        // The page number is looked up from the view's place in m_pages, so it needs no updating
        // when pages come and go. A view no longer in the list gets 0, for which drawPage draws
        // nothing.
        const int page = int(m_pageView->m_pages.indexOf(this)) + 1;
        GraphicsContext::current()->drawFlipped(bounds(), [&](QPainter& painter, const QRectF&) {
            m_pageView->drawPage(page, painter);
        });
    }

private:
    CVPageView* m_pageView;
};

QPageLayout CVPageView::sharedPaperLayout()
{
    const std::optional<QPageLayout>& layout = sharedLayoutStorage();
    return layout ? *layout : defaultPaperLayout();
}

// An invalid layout clears the stored paper, which brings the locale's default back.
void CVPageView::setSharedPaperLayout(const QPageLayout& layout)
{
    if (layout.isValid())
        sharedLayoutStorage() = layout;
    else
        sharedLayoutStorage().reset();
}

QRectF CVPageView::pageRectForLayout(const QPageLayout& layout)
{
    const QSizeF paper = layout.fullRect(QPageLayout::Point).size();
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    // Letter is 612 x 792 points, so the default margins leave 612 - 144 = 468 by 792 - 180 = 612.
    // Margins larger than the paper give a size of 0, not a negative one.
    return QRectF(0, 0, std::max(0.0, paper.width() - (margins.left() + margins.right())),
                  std::max(0.0, paper.height() - (margins.top() + margins.bottom())));
}

QRectF CVPageView::pageRect() { return pageRectForLayout(sharedPaperLayout()); }

CVPageView::CVPageView(const QRectF& frame, QWidget* parent)
    : View(frame, parent), m_textStorage(std::make_unique<QTextDocument>()), m_containerSize(frame.size())
{
    // Qt's own document margin would take room from the page, so it is set to 0; the page size is
    // what makes the layout break the text into pages.
    m_textStorage->setDocumentMargin(0);
    m_textStorage->setPageSize(m_containerSize);
    // One page must exist before relayout, both for the frame set below and because a view without
    // text still shows one page.
    addPage();
    // The first page keeps the frame the view was made with.
    m_pages.first()->setFrame(frame);
    relayout();
}

// Defined here, where QTextDocument is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
CVPageView::~CVPageView() = default;

QTextDocument* CVPageView::textStorage() const { return m_textStorage.get(); }

QAbstractTextDocumentLayout* CVPageView::layoutManager() const { return m_textStorage->documentLayout(); }

void CVPageView::setAttributedString(const AttributedString& string)
{
    TextDocumentBridge::toTextDocument(string, m_textStorage.get(), TextDocumentBridge::FontSizes::Shown);
    // Margin and page size are set again after the conversion, so pagination doesn't depend on
    // what it left in the document. Pictures are scaled before relayout, since their size decides
    // the page count.
    m_textStorage->setDocumentMargin(0);
    m_textStorage->setPageSize(m_containerSize);
    scaleAttachmentsDown();
    relayout();
}

void CVPageView::scaleAttachmentsDown()
{
    // Pictures wider or taller than a page are scaled down to fit it, keeping their aspect.
    const QSizeF page = m_containerSize;
    // Changes are collected first and applied after the walk, because setting a format edits the
    // very fragments being iterated.
    QList<std::pair<int, QTextImageFormat>> scaled;
    for (QTextBlock block = m_textStorage->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            QSizeF size(format.width(), format.height());
            // A picture without an explicit size is measured from its image resource; if there is
            // none either, it stays as it is.
            if (size.width() <= 0 || size.height() <= 0) {
                const QImage image = m_textStorage->resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
                if (image.isNull())
                    continue;
                size = image.size();
            }
            if (size.width() <= page.width() && size.height() <= page.height())
                continue;
            // The tighter direction decides: on a 468 x 612 page a 936 x 612 picture gets min(0.5,
            // 1) = 0.5 and becomes 468 x 306. Rounding down keeps the result from exceeding the
            // page.
            const double scale = std::min(page.width() / size.width(), page.height() / size.height());
            format.setWidth(std::floor(size.width() * scale));
            format.setHeight(std::floor(size.height() * scale));
            scaled.append({fragment.position(), format});
        }
    }
    for (const auto& [position, format] : scaled) {
        QTextCursor cursor(m_textStorage.get());
        cursor.setPosition(position);
        // An inline picture takes one character in the document, so selecting that character is
        // enough, and applying a format leaves later positions valid.
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

TextRange CVPageView::characterRangeForPage(int page) const
{
    const double height = m_containerSize.height();
    if (page < 1 || page > numPages() || height <= 0)
        return TextRange();
    // Pages are half-open bands of document height: with pages 612 high, page 2 takes middles from
    // 612 up to but not including 1224, so no line counts for two pages.
    const double top = (page - 1) * height;
    const double bottom = page * height;
    QAbstractTextDocumentLayout* layout = layoutManager();
    qsizetype first = -1, last = -1;
    for (QTextBlock block = m_textStorage->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        if (!lines)
            continue;
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // A line belongs to the page that holds its middle: a fixed line height may start it a
            // fraction above the page it was moved onto.
            const double y = blockRect.top() + line.y() + line.height() / 2;
            if (y < top || y >= bottom)
                continue;
            // Line offsets count from the start of their block; adding the block's position makes
            // them document positions.
            const qsizetype start = block.position() + line.textStart();
            if (first < 0)
                first = start;
            last = start + line.textLength();
        }
    }
    if (first < 0)
        return TextRange();
    return TextRange(first, std::max<qsizetype>(0, last - first));
}

// A container index from 0 with atEnd trims the pages behind it: container 1 leaves two pages. A
// negative index means the text overflowed and may add one page.
void CVPageView::layoutDidCompleteForTextContainer(int container, bool atEnd)
{
    if (atEnd && container >= 0) {
        // The text ended in this container: the pages after it go.
        while (numPages() > container + 1)
            removeLastPage();
        return;
    }
    if (container < 0) {
        // The text did not fit. Another page only when the last one holds text, so an empty page never
        // asks for one more.
        if (numPages() == 0 || !characterRangeForPage(numPages()).isEmpty())
            addPage();
    }
}

void CVPageView::relayout()
{
    // Laying the document out tells how many pages the text takes; the containers follow as the layout
    // reports them filled.
    QAbstractTextDocumentLayout* layout = layoutManager();
    // Called for the full layout it brings about; the size itself isn't used.
    layout->documentSize();
    // Without a page height there is nothing to divide the text by, so one page is kept.
    const int needed = m_containerSize.height() > 0 ? std::max(1, m_textStorage->pageCount()) : 1;
    // Each round that doesn't finish adds a page, so the loop ends. With one page present and
    // three needed, two rounds add pages and the third reports the end and stops.
    while (true) {
        if (needed <= numPages()) {
            layoutDidCompleteForTextContainer(needed - 1, true);
            break;
        }
        const int before = numPages();
        layoutDidCompleteForTextContainer(-1, false);
        // The layout knows its page count, so text after an empty page (a picture pushed on, say) still
        // gets its pages.
        if (numPages() == before)
            addPage();
    }
    // The text may have changed even where the number of pages has not, so the kept pages are
    // redrawn too.
    for (PageTextView* page : m_pages)
        page->setNeedsDisplay(true);
}

void CVPageView::addPage()
{
    const QRectF page(QPointF(), m_containerSize);
    const int index = numPages();
    auto* view = new PageTextView(QRectF(page.x(), index * page.height(), page.width(), page.height()), this);
    // The view joins m_pages before addSubview, which sizes the frame from the number of pages.
    // The index above is taken before that, so the third page of 612 points starts at 1224.
    m_pages.append(view);
    addSubview(view);
}

void CVPageView::removeLastPage()
{
    if (m_pages.isEmpty())
        return;
    // Taken off the list first, so updateFrame counts the remaining pages; the view is detached
    // from its parent before it is deleted.
    PageTextView* view = m_pages.takeLast();
    view->removeFromSuperview();
    delete view;
    updateFrame();
}

void CVPageView::addSubview(View* view)
{
    View::addSubview(view);
    updateFrame();
}

void CVPageView::updateFrame()
{
    const QRectF current = frame();
    // The width stays as it was; three pages of 612 points give a height of 1836.
    setFrameSize(QSizeF(current.width(), numPages() * m_containerSize.height()));
}

bool CVPageView::knowsPageRange(PageRange& range) const
{
    // Only the length is written; location keeps the caller's value, 1 in a fresh PageRange.
    range.length = numPages();
    return true;
}

QRectF CVPageView::rectForPage(int page) const
{
    if (page < 1 || page > numPages())
        return QRectF();
    return m_pages.at(page - 1)->frame();
}

QPointF CVPageView::locationOfPrintRect(const QRectF& rect) const
{
    const QSizeF paper = sharedPaperLayout().fullRect(QPageLayout::Point).size();
    // The paper's margins play no direct part: a 468 x 612 page on Letter lands at (72, 90), and
    // would do so with uneven margins of the same sums.
    return QPointF((paper.width() - rect.width()) * 0.5, (paper.height() - rect.height()) * 0.5);
}

// Draws nothing itself, as the page views on top draw the text.
void CVPageView::drawRect(const QRectF&) {}

void CVPageView::drawPage(int page, QPainter& painter) const
{
    if (page < 1 || page > numPages())
        return;
    const QSizeF size = m_containerSize;
    const double top = (page - 1) * size.height();
    painter.save();
    // The clip is set before the shift, in page coordinates, and intersected so that a clip of the
    // caller's still holds. The context's clip below is in document coordinates and therefore
    // starts at top.
    painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
    painter.translate(0, -top);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, top, size.width(), size.height());
    // Text without a colour of its own takes the palette's, so black is set here to keep a
    // light-on-dark application palette off the page.
    context.palette.setColor(QPalette::Text, Qt::black);
    layoutManager()->draw(&painter, context);
    painter.restore();
}

bool CVPageView::print(QPrinter& printer, Error* error) const
{
    const QPageLayout paper = sharedPaperLayout();
    // With full page on and no margins the origin is the paper's corner, which is where
    // locationOfPrintRect measures from.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(paper.pageSize(), paper.orientation(), QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&printer)) {
        setError(error, Error::make(QStringLiteral("CVPageView"), 1,
                                    localizedString(QStringLiteral("The document could not be printed.")),
                                    printer.outputFileName().isEmpty()
                                        ? localizedString(QStringLiteral("The printer could not be started."))
                                        : format(localizedString(QStringLiteral("The file “%@” could not be written.")),
                                                 {printer.outputFileName()})));
        return false;
    }
    // One unit a point on the printer's pixels.
    const double scale = printer.resolution() / 72.0;
    PageRange range;
    knowsPageRange(range);
    for (int page = range.location; page < range.location + range.length; ++page) {
        // Beginning the painter already opened the first sheet, so a new one is asked for only
        // before later pages.
        if (page > range.location)
            printer.newPage();
        const QRectF rect = rectForPage(page);
        const QPointF location = locationOfPrintRect(rect);
        painter.save();
        // Scaling comes before the translation, so the location is read in points and not in
        // printer pixels.
        painter.scale(scale, scale);
        painter.translate(location);
        drawPage(page, painter);
        painter.restore();
    }
    painter.end();
    return true;
}

QByteArray CVPageView::pdfData(const std::function<bool()>& cancelled) const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the painter and writer before the buffer they write to is
        // closed and the data returned.
        QPdfWriter writer(&buffer);
        // At 72 dots an inch one unit is one point, so drawPage needs no scaling here.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(m_containerSize, QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer))
            return QByteArray();
        // The page count is asked again for every page: laying out may still add pages.
        for (int page = 1; page <= numPages(); ++page) {
            if (cancelled && cancelled()) {
                painter.end();
                return QByteArray();
            }
            if (page > 1)
                writer.newPage();
            drawPage(page, painter);
        }
        painter.end();
    }
    buffer.close();
    return data;
}
