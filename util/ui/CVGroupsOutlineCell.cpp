/*
 * Lays out, draws and tracks one source-list row: icon, title, and the badge, progress or warning
 * at the right edge. Drawing, hit testing, tracking and editing first call
 * calculateRectsWithFrame, which rewrites the cached frames, and then read those. The base class
 * asks for its icon and title rectangles through virtual methods overridden here, so both classes
 * share one layout. The cached frames belong to the last row given, so lay out again before using
 * them for another.
 */
#include "util/ui/CVGroupsOutlineCell.h"

#include "platform/data/FontSize.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "util/ui/SourceListArtwork.h"

#include <QFontInfo>

#include <cmath>

using namespace platform;

namespace {

QFont badgeFont()
{
    QFont font(QStringLiteral("Helvetica"));
    font.setBold(true);
    setFontSize(font, 11);
    // Qt silently substitutes another family when Helvetica is missing; exactMatch reveals that,
    // and the bold system font of the same size takes over.
    if (!QFontInfo(font).exactMatch())
        return TextAttributes::boldSystemFont(11);
    return font;
}

std::unique_ptr<ButtonCell> makeErrorButtonCell()
{
    auto cell = std::make_unique<ButtonCell>();
    cell->setBordered(false);
    cell->setButtonType(ButtonCell::ButtonType::MomentaryPushIn);
    cell->setHighlightsBy(ButtonCell::PushInCellMask);
    cell->setImagePosition(ButtonCell::ImagePosition::ImageOnly);
    cell->setImage(SourceListArtwork::imageNamed(QStringLiteral("SidebarWarning")));
    return cell;
}

template <class T>
std::unique_ptr<T> copyOf(const T& cell)
{
    // The downcast holds only if the cell's copy() really makes a T. release() passes the new cell
    // to the returned pointer, so it has one owner.
    return std::unique_ptr<T>(static_cast<T*>(cell.copy().release()));
}

} // namespace

CVGroupsOutlineCell::CVGroupsOutlineCell()
    : m_itemCountCell(std::make_unique<CVItemCountCell>()), m_progressCell(std::make_unique<CVRoundProgressCell>()),
      m_syncProgressCell(std::make_unique<CVSyncProgressCell>()), m_errorButtonCell(makeErrorButtonCell())
{
    m_itemCountCell->setFont(badgeFont());
    m_itemCountCell->setHighlightTextColor(Color::calibratedRGB(131 / 255.0, 160 / 255.0, 196 / 255.0));
    const QColor badge = Color::calibratedRGB(151 / 255.0, 171 / 255.0, 196 / 255.0);
    m_itemCountCell->setBackgroundColor(badge);
    m_progressCell->setBackgroundColor(badge);
}

// Each copy owns its accessory cells, so setting a count or action on one leaves the other alone.
// Sync progress is not carried over: it starts as a new cell, switched off. The cached frames
// start empty.
CVGroupsOutlineCell::CVGroupsOutlineCell(const CVGroupsOutlineCell& other)
    : CVImageAndTextCell(other), m_itemCountCell(copyOf(*other.m_itemCountCell)), m_progressCell(copyOf(*other.m_progressCell)),
      m_syncProgressCell(std::make_unique<CVSyncProgressCell>()), m_errorButtonCell(copyOf(*other.m_errorButtonCell)),
      m_showItemCount(other.m_showItemCount), m_showProgress(other.m_showProgress), m_showErrorButton(other.m_showErrorButton)
{
    setWraps(false);
    setScrollable(true);
}

CVGroupsOutlineCell::~CVGroupsOutlineCell() = default;

std::unique_ptr<Cell> CVGroupsOutlineCell::copy() const { return std::unique_ptr<Cell>(new CVGroupsOutlineCell(*this)); }

void CVGroupsOutlineCell::animateProgress()
{
    if (m_showProgress)
        m_progressCell->animate();
    else if (m_showSyncProgress)
        m_syncProgressCell->animate();
}

void CVGroupsOutlineCell::setBackgroundStyle(BackgroundStyle style)
{
    CVImageAndTextCell::setBackgroundStyle(style);
    m_itemCountCell->setBackgroundStyle(style);
    m_progressCell->setBackgroundStyle(style);
    m_syncProgressCell->setBackgroundStyle(style);
}

// Const so that const methods can call it, though it writes the mutable frames. They are cleared
// first, so an accessory frame that stays null means nothing is shown there.
void CVGroupsOutlineCell::calculateRectsWithFrame(const QRectF& frame) const
{
    const double x = frame.x(), y = frame.y(), h = frame.height();
    const double right = frame.x() + frame.width();
    m_textFrame = frame;
    m_imageFrame = m_countFrame = m_progressFrame = m_errorFrame = QRectF();

    if (!image().isNull()) {
        double side = h - 2 * verticalBorder();
        // An odd whole side loses one point so that it halves evenly: a height of 19 with a border
        // of 1 gives 17, then 16, placed 1.5 points down (9.5 less 8).
        side -= double(qint64(std::trunc(side)) % 2);
        m_imageFrame = QRectF(std::floor(x + horizontalBorder()), y + h / 2 - std::ceil(side / 2), side, side);
        m_textFrame.setLeft(m_imageFrame.x() + m_imageFrame.width());
        m_textFrame.setRight(right);
    }

    // Accessories from the right edge leftwards, each three points from its right neighbour.
    double edge = right;
    // Each call moves the edge left: from 200, a 16-point accessory starts at 181 (200 - 3 - 16)
    // and the next one at 162. In a row 20 high both sit 2 points down.
    const auto place = [&](const QSizeF& size) {
        const QRectF rect(edge - AccessoryGap - size.width(), y + std::floor((h - size.height()) / 2), size.width(), size.height());
        edge = rect.x();
        return rect;
    };
    const auto placeBadge = [&] {
        if (m_showItemCount && itemCount() > 0)
            m_countFrame = place(m_itemCountCell->cellSizeForBounds(QRectF(0, 0, 0, BadgeHeight)));
    };
    const QSizeF accessory(AccessorySide, AccessorySide);
    // Sync progress hides everything else. Round progress hides the badge but lets the warning sit
    // to its left. A warning without progress leaves room for the badge. The order of the place
    // calls decides who sits rightmost.
    if (m_showSyncProgress) {
        m_progressFrame = place(accessory);
    } else if (m_showProgress) {
        m_progressFrame = place(accessory);
        if (m_showErrorButton)
            m_errorFrame = place(m_errorButtonCell->cellSize());
    } else if (m_showErrorButton) {
        m_errorFrame = place(m_errorButtonCell->cellSize());
        placeBadge();
    } else {
        placeBadge();
    }
    // The title stops at the leftmost accessory. The limit keeps its width from going negative in
    // a narrow row: a title starting at 40 with the edge at 30 ends at 40, empty.
    if (edge < right)
        m_textFrame.setRight(std::max(edge, m_textFrame.left()));

    if (verticallyCentreText()) {
        // setY moves the top edge and keeps the bottom, which changes the height, so the height is
        // set afterwards. A row 20 high puts the text 2 points down.
        m_textFrame.setY(m_textFrame.y() + std::floor((h - 16) / 2));
        m_textFrame.setHeight(16);
    }
}

QRectF CVGroupsOutlineCell::imageRectForBounds(const QRectF& bounds) const
{
    calculateRectsWithFrame(bounds);
    return m_imageFrame;
}

QRectF CVGroupsOutlineCell::titleRectForBounds(const QRectF& bounds) const
{
    calculateRectsWithFrame(bounds);
    return m_textFrame;
}

QString CVGroupsOutlineCell::errorImageName(const View* controlView) const
{
    const bool active = CVItemCountCell::isActiveInView(controlView);
    if (isHighlighted())
        return active ? QStringLiteral("SidebarWarningH") : QStringLiteral("SidebarWarningHI");
    return active ? QStringLiteral("SidebarWarning") : QStringLiteral("SidebarWarningI");
}

void CVGroupsOutlineCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    calculateRectsWithFrame(cellFrame);
    drawAccessories(controlView);
    // The base class gets its rectangles through the overrides, which lay out the same frame
    // again, so they match the accessories just drawn.
    CVImageAndTextCell::drawWithFrame(cellFrame, controlView);
}

void CVGroupsOutlineCell::drawAccessories(View* controlView)
{
    // Chosen at each draw, since highlight and activation can change in between. Under sync
    // progress the warning has no frame, so the step is skipped.
    if (m_showErrorButton && !m_showSyncProgress)
        m_errorButtonCell->setImage(SourceListArtwork::imageNamed(errorImageName(controlView)));
    if (!m_countFrame.isNull())
        m_itemCountCell->drawWithFrame(m_countFrame, controlView);
    if (m_showSyncProgress)
        m_syncProgressCell->drawWithFrame(m_progressFrame, controlView);
    else if (m_showProgress)
        m_progressCell->drawWithFrame(m_progressFrame, controlView);
    if (!m_errorFrame.isNull())
        m_errorButtonCell->drawWithFrame(m_errorFrame, controlView);
}

unsigned CVGroupsOutlineCell::hitTestForEvent(const Event& event, const QRectF& cellFrame, View* controlView)
{
    const QPointF point = locationInView(event, controlView);
    if (!controlView || !controlView->mouseInRect(point, cellFrame))
        return CellHitNone;
    calculateRectsWithFrame(cellFrame);
    // With centred text only its 16-point band is editable; a click above or below it, or on the
    // icon or badge, is plain content.
    if (m_textFrame.contains(point))
        return CellHitContentArea | CellHitEditableTextArea;
    if (((m_showProgress || m_showSyncProgress) && m_progressFrame.contains(point)) || (!m_errorFrame.isNull() && m_errorFrame.contains(point)))
        return CellHitContentArea | CellHitTrackableArea;
    return CellHitContentArea;
}

bool CVGroupsOutlineCell::trackMouse(const Event& event, const QRectF& cellFrame, View* controlView, bool untilMouseUp)
{
    calculateRectsWithFrame(cellFrame);
    const QPointF point = locationInView(event, controlView);
    ButtonCell* accessory = nullptr;
    QRectF frame;
    if ((m_showProgress || m_showSyncProgress) && m_progressFrame.contains(point)) {
        accessory = m_showSyncProgress ? static_cast<ButtonCell*>(m_syncProgressCell.get()) : m_progressCell.get();
        frame = m_progressFrame;
    } else if (!m_errorFrame.isNull() && m_errorFrame.contains(point)) {
        accessory = m_errorButtonCell.get();
        frame = m_errorFrame;
    }
    // A press outside the accessories goes to the base class, which is told to track until mouse
    // up whatever the caller asked.
    if (!accessory)
        return CVImageAndTextCell::trackMouse(event, cellFrame, controlView, true);
    accessory->setHighlighted(true);
    const bool clicked = accessory->trackMouse(event, frame, controlView, untilMouseUp);
    accessory->setHighlighted(false);
    // The accessory's action has no target: it travels the responder chain.
    if (clicked && !accessory->action().isEmpty())
        Application::sharedApplication().sendAction(accessory->action(), nullptr, nullptr);
    return clicked;
}

void CVGroupsOutlineCell::editWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                                        const Event& event)
{
    (void)event;
    calculateRectsWithFrame(rect);
    // Calls TextFieldCell directly: CVImageAndTextCell would run the rectangle through
    // titleRectForBounds again and shift the title past the icon a second time.
    TextFieldCell::selectWithFrame(m_textFrame, controlView, editor, delegate, -1, 0);
}

void CVGroupsOutlineCell::selectWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                                          int selectionStart, int selectionLength)
{
    calculateRectsWithFrame(rect);
    TextFieldCell::selectWithFrame(m_textFrame, controlView, editor, delegate, selectionStart, selectionLength);
}

QRectF CVGroupsOutlineCell::expansionFrameWithFrame(const QRectF& cellFrame, View*) const
{
    calculateRectsWithFrame(cellFrame);
    return expansionFrameForTitleRect(m_textFrame);
}
