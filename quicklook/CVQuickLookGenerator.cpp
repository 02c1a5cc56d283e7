/*
 * Renders a note file as PDF data for a preview or as an image for a thumbnail. Both read the file
 * as RTFD text and lay it out in a temporary CVPageView, so a file that cannot be read gives a
 * blank page instead of an error. The thumbnail draws only page 1 at a fixed page size, adds a
 * badge in icon mode and scales the finished image last.
 */
#include "quicklook/CVQuickLookGenerator.h"

#include "platform/core/LocalizedString.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentIO.h"
#include "util/ui/CVPageView.h"
#include "util/ui/ImageExtensions.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace CVQuickLookGenerator {

namespace {

platform::AttributedString readNote(const QString& path)
{
    platform::AttributedString text;
    platform::TextDocumentIO::ReadOptions options;
    options.documentType = platform::RTFDTextDocumentType;
    // Whatever the read gives, an empty text for a file that is no note.
    if (!platform::TextDocumentIO::readFile(path, options, &text))
        text = platform::AttributedString();
    return text;
}

// The small system font size the badge is measured in.
constexpr double SmallSystemFontSize = 11;

} // namespace

QByteArray generatePreviewForNote(const QString& path, const std::function<bool()>& cancelled)
{
    CVPageView pageView(CVPageView::pageRect());
    pageView.setAttributedString(readNote(path));
    // The callback is handed on to the PDF writing; reading the note happens before it and cannot
    // be interrupted.
    return pageView.pdfData(cancelled);
}

QImage generateThumbnailForNote(const QString& path, const QSize& maximumSize, bool iconMode)
{
    const QRectF page(0, 0, ThumbnailPageWidth, ThumbnailPageHeight);
    CVPageView pageView(page);
    pageView.setAttributedString(readNote(path));
    QImage image(page.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be filled before anything is drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    pageView.drawPage(1, painter);
    if (iconMode) {
        const QString badge = platform::localizedString(QStringLiteral("Note")).toUpper();
        QFont font = QApplication::font();
        font.setBold(true);
        // Scales the badge with the page, since the image is shrunk afterwards: a page 720 pixels
        // high would give 10 × 11 = 110 points.
        font.setPointSizeF(image.height() / 72.0 * SmallSystemFontSize);
        painter.setFont(font);
        painter.setPen(Qt::darkGray);
        const QSizeF textSize = QFontMetricsF(font).size(Qt::TextSingleLine, badge);
        // Centres the badge and rounds down to a whole pixel; its box ends at the bottom edge of
        // the page.
        const double x = std::floor(image.width() / 2.0 - textSize.width() / 2.0);
        painter.drawText(QRectF(x, image.height() - textSize.height(), textSize.width(), textSize.height()),
                         Qt::AlignCenter, badge);
    }
    // The painter must let go of the image before it is scaled or returned.
    painter.end();
    const QSizeF fitted = HSExtensions::sizeFittedIntoMaxSize(QSizeF(image.size()), QSizeF(maximumSize));
    const QSize target(int(fitted.width()), int(fitted.height()));
    // The casts cut off fractions, so a fitted side of 0.8 becomes 0. Such an empty target returns
    // the image at full page size.
    if (target.isEmpty() || target == image.size())
        return image;
    return image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace CVQuickLookGenerator
