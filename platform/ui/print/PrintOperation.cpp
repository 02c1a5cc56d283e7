/*
 * Turns a view into printed pages or a PDF through QPrinter. Both ways of running a job may show
 * the print panel first and then go through print, which asks for the page rects, sets up the
 * printer from the operation's print info and renders the view once for each rect. The rects are
 * worked out after the panel has closed, so print info changed meanwhile counts. The view is held
 * weakly: once it is gone there are no pages and the job fails.
 */
#include "platform/ui/print/PrintOperation.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTimer>

#include <cmath>

namespace platform {

PrintOperation::PrintOperation(View* view, const PrintInfo& printInfo)
    : m_view(view)
    , m_printInfo(printInfo)
{
}

std::unique_ptr<PrintOperation> PrintOperation::printOperationWithView(View* view, const PrintInfo& printInfo)
{
    if (!view)
        return nullptr;
    return std::unique_ptr<PrintOperation>(new PrintOperation(view, printInfo));
}

QString PrintOperation::jobTitle() const
{
    if (!m_jobTitle.isEmpty())
        return m_jobTitle;
    if (m_view && m_view->window() && !m_view->window()->title().isEmpty())
        return m_view->window()->title();
    return localizedString(QStringLiteral("Untitled"));
}

QList<QRectF> PrintOperation::pageRects() const
{
    QList<QRectF> rects;
    if (!m_view)
        return rects;
    int first = 0;
    int last = 0;
    // A view that knows its range decides the pages alone. Both ends are included, and a last page
    // below the first gives none.
    if (m_view->knowsPageRange(first, last)) {
        for (int page = first; page <= last; ++page)
            rects.append(m_view->rectForPage(page));
        return rects;
    }
    const QRectF bounds = m_view->bounds();
    const QSizeF page = m_printInfo.pageRect().size();
    if (bounds.isEmpty() || page.isEmpty())
        return rects;
    // The small subtraction keeps rounding noise from adding an empty page: a ratio of
    // 2.0000000001 counts as 2 pages, while 2.1 still needs 3.
    const int columns = int(std::ceil(bounds.width() / page.width() - 1e-9));
    const int rows = int(std::ceil(bounds.height() / page.height() - 1e-9));
    for (int row = 0; row < rows; ++row) {
        // The top row first: the smallest y in a flipped view, the largest in an unflipped one.
        const double y = m_view->isFlipped() ? bounds.top() + row * page.height()
                                             : bounds.bottom() - (row + 1) * page.height();
        // With bounds from 0 to 1000 and pages 612 high, the rows of an unflipped view start at
        // 388 and -224; the intersection cuts the second down to 0 through 388.
        for (int column = 0; column < columns; ++column)
            rects.append(QRectF(QPointF(bounds.left() + column * page.width(), y), page).intersected(bounds));
    }
    return rects;
}

bool PrintOperation::print(Error* error)
{
    const QList<QRectF> pages = pageRects();
    if (!m_view || pages.isEmpty()) {
        setError(error, Error::make(QStringLiteral("PrintOperation"), 1, localizedString(QStringLiteral("There is nothing to print."))));
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!m_printInfo.outputFileName().isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_printInfo.outputFileName());
    } else if (!m_printInfo.printerName().isEmpty()) {
        printer.setPrinterName(m_printInfo.printerName());
    }
    printer.setDocName(jobTitle());
    printer.setCreator(QCoreApplication::applicationName());
    const QSizeF paper = m_printInfo.paperSize();
    const QPageLayout layout(QPageSize(paper, QPageSize::Point), paper.width() > paper.height() ? QPageLayout::Landscape : QPageLayout::Portrait,
                             m_printInfo.margins(), QPageLayout::Point);
    printer.setPageLayout(layout);
    QPainter painter;
    if (!painter.begin(&printer)) {
        setError(error, Error::make(QStringLiteral("PrintOperation"), 2,
                                    localizedString(QStringLiteral("The document could not be printed."))));
        return false;
    }
    // One view unit prints as one point, 72 to the inch: at 1200 dots per inch the scale is about
    // 16.67.
    const double scale = printer.resolution() / 72.0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            printer.newPage();
        painter.save();
        painter.scale(scale, scale);
        // Rounding outwards to whole pixels keeps partly covered edges. render puts the top left
        // of the source at the painter's origin, so each piece starts at the page's own corner,
        // and the clip stops children from painting past it.
        const QRect source = m_view->toWidget(pages.at(i)).toAlignedRect();
        painter.setClipRect(QRectF(QPointF(), source.size()));
        m_view->render(&painter, QPoint(), QRegion(source), QWidget::DrawChildren);
        // Without this the scale would multiply from page to page.
        painter.restore();
    }
    return painter.end();
}

bool PrintOperation::runOperation(Error* error)
{
    if (m_showsPrintPanel && Presenter::shared().runPrintPanel(*this, nullptr) != SavePanel::OKButton)
        return false;
    return print(error);
}

void PrintOperation::runOperationModalForWindow(Window* window, std::function<void(bool success)> done)
{
    const bool chosen = !m_showsPrintPanel || Presenter::shared().runPrintPanel(*this, window) == SavePanel::OKButton;
    const bool success = chosen && print(nullptr);
    // done is called from the event loop, after this method has returned, for a cancelled panel
    // too. The window is the timer's context, so if it is destroyed first, done is not called.
    QObject* context = window ? static_cast<QObject*>(window) : QCoreApplication::instance();
    QTimer::singleShot(0, context, [done = std::move(done), success] {
        if (done)
            done(success);
    });
}

} // namespace platform
