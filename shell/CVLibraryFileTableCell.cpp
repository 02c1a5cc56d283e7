/*
 * Paints a table cell from an optional icon, the inherited text line and a smaller path line below
 * it. Drawing and the tool-tip expansion both take their text attributes from pathAttributes, so
 * the measured width matches the painted line. The icon takes its width from both text lines, and
 * the expansion adds that width back.
 */
#include "shell/CVLibraryFileTableCell.h"

#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"

#include <cmath>

CVLibraryFileTableCell::CVLibraryFileTableCell()
{
    // This applies to the inherited name line; the path line sets its own truncation in
    // pathAttributes.
    setLineBreakMode(platform::LineBreakMode::TruncatingTail);
}

// Uses new because the copy constructor is protected and std::make_unique could not reach it.
std::unique_ptr<platform::Cell> CVLibraryFileTableCell::copy() const
{
    // The copy carries the string, the editable flag, the image and the path line; it does not wrap and
    // scrolls.
    std::unique_ptr<CVLibraryFileTableCell> cell(new CVLibraryFileTableCell(*this));
    cell->setWraps(false);
    cell->setScrollable(true);
    return cell;
}

platform::TextAttributes CVLibraryFileTableCell::pathAttributes() const
{
    platform::TextAttributes attributes;
    // The small system font fits the 14-point band the line is drawn in.
    attributes.font = platform::TextAttributes::systemFont(platform::TextAttributes::smallSystemFontSize());
    attributes.foregroundColor = backgroundStyle() == BackgroundStyle::Dark ? platform::Color::whiteColor()
                                                                            : platform::Color::grayColor();
    attributes.lineBreakMode = platform::LineBreakMode::TruncatingMiddle;
    return attributes;
}

void CVLibraryFileTableCell::drawWithFrame(const QRectF& cellFrame, platform::View* controlView)
{
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context)
        return;
    QRectF frame = cellFrame;
    const platform::Image icon = image();
    if (!icon.isNull()) {
        // The image's bottom edge sits at y + ceil((h + 32) / 2), which centres it vertically.
        const double bottom = frame.y() + std::ceil((frame.height() + ImageSize) / 2.0);
        // For a height of 41 at y = 0, ceil(36.5) is 37, so the icon spans 5 to 37 and the odd
        // point falls above it.
        context->drawImage(icon, QRectF(frame.x(), bottom - ImageSize, ImageSize, ImageSize), QRectF(),
                           platform::CompositingOperation::SourceOver);
        // QRectF::setX moves the left edge and keeps the right one, so the width shrinks by 32 and
        // the text still ends at the cell's edge.
        frame.setX(frame.x() + ImageSize);
    }
    if (!m_pathString.isEmpty())
        context->drawString(m_pathString, QRectF(frame.x(), frame.y() + frame.height() - 18, frame.width(), 14),
                            pathAttributes());
    // In a row 40 high the name fills 4 to 22 and the path 22 to 36, so they just meet; a lower
    // row makes them overlap.
    TextFieldCell::drawWithFrame(QRectF(frame.x(), frame.y() + 4, frame.width(), 18), controlView);
}

QRectF CVLibraryFileTableCell::expansionFrameWithFrame(const QRectF& cellFrame, platform::View* view) const
{
    double width = platform::GraphicsContext::sizeOfString(m_pathString, pathAttributes()).width();
    if (!image().isNull())
        width += ImageSize;
    // A path of 180 with the icon makes 212, which widens a cell of 200 to 212. An equal width
    // falls to the standard expansion, which looks at the name.
    if (width > cellFrame.width())
        return QRectF(cellFrame.x(), cellFrame.y(), width, cellFrame.height());
    return TextFieldCell::expansionFrameWithFrame(cellFrame, view);
}
