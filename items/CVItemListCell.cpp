/*
 * Draws one row of the name column and answers where its parts go. Drawing runs from back to
 * front: the label capsule of a selected row, the icon, the lock badge, then the name. The title
 * rectangle is worked out in one place, which drawing and the expansion frame both use, so the
 * name is cut off exactly where the expansion frame says it no longer fits. The lock's frame
 * limits that rectangle in turn. For a rename, the cell asks the table's delegate for the row's
 * item to decide how much of the name starts selected.
 */
#include "items/CVItemListCell.h"

#include "items/CVItemsTableView.h"
#include "model/CVItem.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "util/ui/ColorExtensions.h"
#include "util/ui/ImageExtensions.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace platform;

CVItemListCell::CVItemListCell(const QString& text) : CVImageAndTextCell(text)
{
    setUpSubcells();
}

// The two subcells are not copied but set up afresh. The icon cell needs nothing more, since
// drawing hands it the current image each time.
CVItemListCell::CVItemListCell(const CVItemListCell& other)
    : CVImageAndTextCell(other), m_showLabelColors(other.m_showLabelColors), m_labelColor(other.m_labelColor),
      m_isLocked(other.m_isLocked), m_labelCornerRadius(other.m_labelCornerRadius)
{
    setUpSubcells();
}

void CVItemListCell::setUpSubcells()
{
    m_iconImageCell.setImageScaling(ImageCell::ImageScaling::ProportionallyUpOrDown);
    m_iconImageCell.setFocusRingType(FocusRingType::None);
    m_lockButtonCell.setBordered(false);
    m_lockButtonCell.setBackgroundStyle(BackgroundStyle::Light);
    m_lockButtonCell.setImage(Image::imageNamed(QStringLiteral("NSLockLockedTemplate")));
    m_lockButtonCell.setEnabled(true);
    setLineBreakMode(LineBreakMode::TruncatingTail);
}

std::unique_ptr<Cell> CVItemListCell::copy() const
{
    return std::unique_ptr<Cell>(new CVItemListCell(*this));
}

void CVItemListCell::setBackgroundStyle(BackgroundStyle style)
{
    CVImageAndTextCell::setBackgroundStyle(style);
    m_lockButtonCell.setBackgroundStyle(style);
}

QRectF CVItemListCell::lockImageFrameForCellFrame(const QRectF& cellFrame) const
{
    // With a 12 by 12 badge in a cell 200 wide starting at 0, the badge starts at 200 - 12 - 8 =
    // 180.
    const QSizeF size = HSExtensions::imageSizeWithMaxSize(m_lockButtonCell.image(), QSizeF(12, 12));
    return QRectF(cellFrame.x() + cellFrame.width() - size.width() - 8, cellFrame.y() + 2, size.width(), size.height());
}

QRectF CVItemListCell::titleRectForBounds(const QRectF& bounds) const
{
    QRectF title = CVImageAndTextCell::titleRectForBounds(bounds).adjusted(3, 0, -3, 0);
    // Where the label capsule is drawn, the name stops 8 points earlier, clear of the rounded end.
    // The condition has to stay the same as the one in drawWithFrame.
    if (isHighlighted() && m_showLabelColors && m_labelColor.isValid())
        title.setWidth(std::max(0.0, title.width() - 8));
    // The lock can shorten the title but not lengthen it, hence the smaller of the two right
    // edges.
    if (m_isLocked)
        title.setRight(std::min(title.right(), lockImageFrameForCellFrame(bounds).x()));
    return title;
}

QRectF CVItemListCell::expansionFrameWithFrame(const QRectF& cellFrame, View*) const
{
    const QRectF title = titleRectForBounds(cellFrame);
    const double width = GraphicsContext::sizeOfString(stringValue(), textAttributes()).width();
    // An empty rectangle means that the name fits and needs no expansion. A name 130 wide in a
    // title 100 wide gets a frame 134 wide that starts 2 points further left.
    if (width <= title.width())
        return QRectF();
    return QRectF(title.x() - 2, title.y(), width + 4, title.height());
}

void CVItemListCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    if (m_showLabelColors && m_labelColor.isValid() && isHighlighted()) {
        // One point stays free at the end of the band, so the capsules of neighbouring selected
        // rows do not touch.
        const QRectF band(cellFrame.x(), cellFrame.y(), cellFrame.width(), cellFrame.height() - 1);
        QPainterPath path;
        path.addRoundedRect(band, m_labelCornerRadius, m_labelCornerRadius);
        const bool flipped = context->isFlipped();
        // The start colour belongs at the visual top, which is the smaller y in a flipped context
        // and the larger y otherwise.
        QLinearGradient gradient(flipped ? band.topLeft() : band.bottomLeft(), flipped ? band.bottomLeft() : band.topLeft());
        gradient.setColorAt(0, CVExtensions::labelGradientStartColor(m_labelColor));
        gradient.setColorAt(1, CVExtensions::labelGradientEndColor(m_labelColor));
        QPainter* painter = context->painter();
        // The painter is shared with the rest of the drawing, so the antialiasing hint is undone
        // by the restore.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(path, gradient);
        painter->restore();
    }
    if (!image().isNull()) {
        const QRectF icon = imageRectForBounds(cellFrame);
        if (drawsBackground())
            context->fillRect(icon, backgroundColor());
        context->setImageInterpolation(ImageInterpolation::High);
        m_iconImageCell.setImage(image());
        m_iconImageCell.drawWithFrame(icon, controlView);
        context->setImageInterpolation(ImageInterpolation::Default);
    }
    if (m_isLocked)
        m_lockButtonCell.drawWithFrame(lockImageFrameForCellFrame(cellFrame), controlView);
    QRectF title = titleRectForBounds(cellFrame);
    TextAttributes attributes = textAttributes();
    if (!wraps()) {
        attributes.lineBreakMode = LineBreakMode::TruncatingTail;
        // One line stands in the middle of the row, where the other columns draw theirs; the rename
        // editor keeps the whole title rectangle and centres its line by itself.
        const double line = std::ceil(QFontMetricsF(attributes.font).height());
        if (line < title.height()) {
            title.setY(title.y() + std::floor((title.height() - line) / 2));
            title.setHeight(line);
        }
    }
    if (backgroundStyle() == BackgroundStyle::Dark)
        attributes.foregroundColor = QColor(Qt::white);
    context->drawString(stringValue(), title, attributes);
}

int CVItemListCell::selectionLengthForName(const QString& name, const QString& filename, bool extensionHidden)
{
    // The hidden extension is not part of the name here, so a dot in the name is ordinary text.
    if (extensionHidden && filename != name)
        return int(name.size());
    const QString suffix = QFileInfo(name).suffix();
    // "photo.jpg" gives 9 - 3 - 1 = 5, and "archive.tar.gz" gives 11, as just the last suffix
    // counts. For ".profile" the suffix and its dot are the entire name, so everything is selected
    // rather than nothing.
    if (suffix.isEmpty() || suffix.size() + 1 >= name.size())
        return int(name.size());
    return int(name.size() - suffix.size() - 1);
}

std::pair<int, int> CVItemListCell::selectionForEditingText(const QString& text, const QRectF& cellFrame, View* controlView) const
{
    // Without a table, a delegate or an item at the cell's centre, the base class decides.
    auto* table = qobject_cast<CVItemsTableView*>(TableView::tableViewForControlView(controlView));
    if (table && table->delegate())
        if (CVItem* item = table->delegate()->itemForRow(table, table->rowAtPoint(cellFrame.center())))
            return { 0, selectionLengthForName(item->name(), item->filename(), item->extensionHidden()) };
    return CVImageAndTextCell::selectionForEditingText(text, cellFrame, controlView);
}
