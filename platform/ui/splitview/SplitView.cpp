/*
 * Lays subviews out in a row or a column with dividers between them, and lets the user drag or
 * double-click the dividers. Each subview has a size along the axis and a collapsed flag, from
 * which the frames, the divider rects and the hit tests are all computed. Changes edit those
 * values, then layoutSubviews applies them to the widgets, between a "will" and a "did"
 * announcement to the delegate and the notification center. Divider moves and collapses also save
 * the layout under the autosave name, if there is one.
 */
#include "platform/ui/splitview/SplitView.h"

#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/splitview/SplitViewDelegate.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

// Marks a subview without a maximum. The divider limits test for it by equality, so it must be
// stored unchanged.
constexpr double Unlimited = std::numeric_limits<double>::max();

// restoreFrames compares the collapsed field with exactly "YES", so the two must change together.
QString yesNo(bool flag)
{
    return flag ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

SplitView::SplitView(QWidget* parent)
    : QWidget(parent)
{
    // Moves must arrive with no button pressed too, or the cursor could not change over a divider.
    setMouseTracking(true);
}

SplitView::~SplitView() = default;

const KeyValueAccessors* SplitView::accessors() const
{
    // Built once, on the first call, on top of the entries of Object. The entries use the normal
    // setters, so a value written by key also lays the view out again.
    static const Accessors<SplitView> table = Accessors<SplitView>(Object::accessors())
        .property("isVertical", &SplitView::isVertical, &SplitView::setVertical)
        .property("dividerThickness", &SplitView::dividerThickness, &SplitView::setDividerThickness)
        .property("autosaveName", &SplitView::autosaveName, &SplitView::setAutosaveName);
    return &table;
}

UserDefaults& SplitView::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standardUserDefaults();
}

QString SplitView::autosaveKeyForName(const QString& name)
{
    return formatString(AutosaveKeyFormat, name);
}

void SplitView::setVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    // The sizes now count along the other axis; adjustSubviews scales them to the new length,
    // which keeps their proportions when all of them may be adjusted.
    m_vertical = vertical;
    adjustSubviews();
}

void SplitView::setDividerThickness(double thickness)
{
    m_dividerThickness = std::max(0.0, thickness);
    adjustSubviews();
}

// Vertical means vertical dividers, so the subviews stand side by side and sizes run along x.
double SplitView::length() const
{
    return m_vertical ? width() : height();
}

// The space left for subviews. The divider beside a collapsed subview still counts: three subviews
// in 300 with dividers of 1 share 298, collapsed or not.
double SplitView::available() const
{
    return std::max(0.0, length() - m_dividerThickness * double(std::max<qsizetype>(0, m_subviews.size() - 1)));
}

// The size on screen. m_sizes still holds the remembered size of a collapsed subview, so code that
// needs positions must go through here.
double SplitView::sizeOf(qsizetype index) const
{
    return m_collapsed.at(index) ? 0.0 : m_sizes.at(index);
}

// With sizes 100 (collapsed) and 200 and dividers of 8, subview 1 starts at 8 and subview 2 at
// 216.
double SplitView::originOf(qsizetype index) const
{
    double origin = 0;
    for (qsizetype i = 0; i < index; ++i)
        origin += sizeOf(i) + m_dividerThickness;
    return origin;
}

void SplitView::addSubview(QWidget* subview)
{
    if (!subview || m_subviews.contains(subview))
        return;
    subview->setParent(this);
    // A new subview takes an equal share of the space.
    double share = m_vertical ? subview->width() : subview->height();
    if (!m_subviews.isEmpty()) {
        share = 0;
        for (qsizetype i = 0; i < m_subviews.size(); ++i)
            share += sizeOf(i);
        // The mean of the present sizes is an equal part of the new total: 100 and 200 give 150, a
        // third of 450. adjustSubviews then fits all three to the space.
        share /= double(m_subviews.size());
    }
    // These five lists run in parallel, one entry for each subview at the same index, so whatever
    // adds or removes a subview must touch them all.
    m_subviews.append(subview);
    m_sizes.append(share);
    m_collapsed.append(false);
    m_minimum.append(0.0);
    m_maximum.append(Unlimited);
    subview->show();
    adjustSubviews();
}

void SplitView::removeSubview(QWidget* subview)
{
    const qsizetype index = m_subviews.indexOf(subview);
    if (index < 0)
        return;
    m_subviews.removeAt(index);
    m_sizes.removeAt(index);
    m_collapsed.removeAt(index);
    m_minimum.removeAt(index);
    m_maximum.removeAt(index);
    // The subview ends up hidden and without a parent, so the split view no longer deletes it;
    // that is up to the caller.
    subview->setParent(nullptr);
    adjustSubviews();
}

// The limit is only stored here and takes effect when a divider next moves; nothing is laid out
// again.
void SplitView::setMinimumSizeOfSubview(QWidget* subview, double size)
{
    if (const qsizetype index = m_subviews.indexOf(subview); index >= 0)
        m_minimum[index] = std::max(0.0, size);
}

void SplitView::setMaximumSizeOfSubview(QWidget* subview, double size)
{
    // Zero or less removes the limit.
    if (const qsizetype index = m_subviews.indexOf(subview); index >= 0)
        m_maximum[index] = size > 0 ? size : Unlimited;
}

QRectF SplitView::frameOfSubview(qsizetype index) const
{
    if (index < 0 || index >= m_subviews.size())
        return {};
    const double origin = originOf(index);
    const double size = sizeOf(index);
    return m_vertical ? QRectF(origin, 0, size, height()) : QRectF(0, origin, width(), size);
}

QRectF SplitView::rectOfDividerAtIndex(int dividerIndex) const
{
    if (dividerIndex < 0 || dividerIndex >= m_subviews.size() - 1)
        return {};
    const double position = originOf(dividerIndex) + sizeOf(dividerIndex);
    return m_vertical ? QRectF(position, 0, m_dividerThickness, height())
                      : QRectF(0, position, width(), m_dividerThickness);
}

// The divider may not squeeze the subview before it below its minimum, nor stretch the one after
// it past its maximum. With sizes 100 and 200 and a divider of 10, the pair ends at 310; a minimum
// of 50 before and a maximum of 220 after give 50 and 80, so 80 wins. The index must be valid, as
// it is not checked here.
double SplitView::minPossiblePositionOfDividerAtIndex(int dividerIndex) const
{
    const double origin = originOf(dividerIndex);
    const double after = originOf(dividerIndex + 1) + sizeOf(dividerIndex + 1);
    return std::max(origin + m_minimum.at(dividerIndex),
                    m_maximum.at(dividerIndex + 1) == Unlimited ? origin
                                                                : after - m_maximum.at(dividerIndex + 1) - m_dividerThickness);
}

// The mirror of the minimum. For the same pair, a minimum of 60 after gives 310 - 10 - 60 = 240
// and a maximum of 150 before gives 150, so 150 wins.
double SplitView::maxPossiblePositionOfDividerAtIndex(int dividerIndex) const
{
    const double origin = originOf(dividerIndex);
    const double after = originOf(dividerIndex + 1) + sizeOf(dividerIndex + 1);
    return std::min(after - m_dividerThickness - m_minimum.at(dividerIndex + 1),
                    m_maximum.at(dividerIndex) == Unlimited ? after : origin + m_maximum.at(dividerIndex));
}

void SplitView::setPosition(double position, int dividerIndex)
{
    if (dividerIndex < 0 || dividerIndex >= m_subviews.size() - 1)
        return;
    const qsizetype before = dividerIndex;
    const qsizetype after = dividerIndex + 1;
    // Only the two subviews beside the divider change. The stretch from origin to end stays the
    // same, so the others keep their places.
    const double origin = originOf(before);
    const double end = originOf(after) + sizeOf(after);
    double minimum = minPossiblePositionOfDividerAtIndex(dividerIndex);
    double maximum = maxPossiblePositionOfDividerAtIndex(dividerIndex);
    // The delegate may replace the limits and the position, but the position it returns is still
    // held to those limits unless it leads to a collapse.
    if (m_delegate) {
        minimum = m_delegate->constrainMinCoordinate(this, minimum, dividerIndex);
        maximum = m_delegate->constrainMaxCoordinate(this, maximum, dividerIndex);
        position = m_delegate->constrainSplitPosition(this, position, dividerIndex);
    }
    announce(false, dividerIndex);
    const bool canCollapseBefore = m_delegate && m_delegate->canCollapseSubview(this, m_subviews.at(before));
    const bool canCollapseAfter = m_delegate && m_delegate->canCollapseSubview(this, m_subviews.at(after));
    // Collapsing keeps the size a subview had, so expanding it again brings it back.
    if (position < minimum && canCollapseBefore && position < origin + m_minimum.at(before) / 2) {
        m_collapsed[before] = true;
        m_collapsed[after] = false;
        m_sizes[after] = std::max(0.0, end - origin - m_dividerThickness);
    } else if (position > maximum && canCollapseAfter && position > end - m_dividerThickness - m_minimum.at(after) / 2) {
        m_collapsed[after] = true;
        m_collapsed[before] = false;
        m_sizes[before] = std::max(0.0, end - origin - m_dividerThickness);
    } else {
        // The limits can cross, for example when two minimums do not fit the pair. std::clamp
        // needs its lower bound first, so they are put in order.
        position = std::clamp(position, std::min(minimum, maximum), std::max(minimum, maximum));
        // An ordinary move also expands whichever of the two was collapsed.
        m_collapsed[before] = false;
        m_collapsed[after] = false;
        m_sizes[before] = std::max(0.0, position - origin);
        m_sizes[after] = std::max(0.0, end - position - m_dividerThickness);
    }
    layoutSubviews();
    announce(true, dividerIndex);
    changed(dividerIndex);
}

bool SplitView::isSubviewCollapsed(QWidget* subview) const
{
    const qsizetype index = m_subviews.indexOf(subview);
    return index >= 0 && m_collapsed.at(index);
}

void SplitView::setSubviewCollapsed(QWidget* subview, bool collapsed)
{
    const qsizetype index = m_subviews.indexOf(subview);
    // A lone subview cannot collapse, as it has no neighbour to take its space.
    if (index < 0 || m_collapsed.at(index) == collapsed || m_subviews.size() < 2)
        return;
    const int divider = int(index == m_subviews.size() - 1 ? index - 1 : index);
    announce(false, divider);
    m_collapsed[index] = collapsed;
    // The neighbour takes the space (or gives it back).
    const qsizetype neighbour = index == m_subviews.size() - 1 ? index - 1 : index + 1;
    // With sizes 100 and 200, collapsing the first makes the second 300 and leaves the 100
    // remembered; expanding takes it off again and gives 200.
    if (collapsed)
        m_sizes[neighbour] += m_sizes.at(index);
    else
        m_sizes[neighbour] = std::max(0.0, m_sizes.at(neighbour) - m_sizes.at(index));
    layoutSubviews();
    announce(true, divider);
    changed(divider);
}

// Fits the sizes to the present length in proportion, leaving alone the subviews the delegate
// wants kept. With 100 kept and 300 and 100 adjustable in a space of 900, the last two share 800
// and become 600 and 200. In a space of 80 the kept one no longer fits, so all three shrink alike
// to 16, 48 and 16. Collapsed subviews are passed over and keep their remembered size.
void SplitView::adjustSubviews()
{
    if (m_subviews.isEmpty())
        return;
    announce(false, -1);
    const double space = available();
    double fixed = 0;
    double flexible = 0;
    QList<bool> adjustable;
    for (qsizetype i = 0; i < m_subviews.size(); ++i) {
        const bool adjust = !m_delegate || m_delegate->shouldAdjustSizeOfSubview(this, m_subviews.at(i));
        adjustable.append(adjust);
        if (m_collapsed.at(i))
            continue;
        (adjust ? flexible : fixed) += m_sizes.at(i);
    }
    // Subviews that keep their size give way only when the others cannot take up the difference.
    const bool keepFixed = fixed <= space && std::any_of(adjustable.begin(), adjustable.end(), [](bool a) { return a; });
    const double flexibleSpace = keepFixed ? space - fixed : space;
    const double flexibleTotal = keepFixed ? flexible : flexible + fixed;
    qsizetype flexibleCount = 0;
    for (qsizetype i = 0; i < m_subviews.size(); ++i)
        if (!m_collapsed.at(i) && (!keepFixed || adjustable.at(i)))
            ++flexibleCount;
    for (qsizetype i = 0; i < m_subviews.size(); ++i) {
        if (m_collapsed.at(i) || (keepFixed && !adjustable.at(i)))
            continue;
        // When all the sizes to be scaled are zero there are no proportions to follow, so the
        // space is split evenly.
        m_sizes[i] = flexibleTotal > 0 ? m_sizes.at(i) * flexibleSpace / flexibleTotal
                                       : flexibleSpace / double(std::max<qsizetype>(1, flexibleCount));
    }
    layoutSubviews();
    // changed is not called here, so fitting to a new window size does not by itself overwrite the
    // saved layout.
    announce(true, -1);
}

void SplitView::layoutSubviews()
{
    for (qsizetype i = 0; i < m_subviews.size(); ++i) {
        QWidget* subview = m_subviews.at(i);
        if (m_collapsed.at(i)) {
            subview->hide();
            continue;
        }
        // Only the widget's geometry is rounded to pixels. m_sizes keeps its fractions, so
        // rounding does not build up over repeated layouts.
        subview->setGeometry(frameOfSubview(i).toRect());
        if (subview->isHidden())
            subview->show();
    }
    update();
}

// The delegate hears first, then the observers. An index of -1 means the whole layout changed
// rather than one divider, and the info is then left empty.
void SplitView::announce(bool did, int dividerIndex)
{
    QVariantMap info;
    if (dividerIndex >= 0)
        info.insert(DividerIndexKey, dividerIndex);
    if (m_delegate) {
        if (did)
            m_delegate->splitViewDidResizeSubviews(this);
        else
            m_delegate->splitViewWillResizeSubviews(this);
    }
    NotificationCenter::defaultCenter().postNotificationName(did ? DidResizeSubviewsNotification
                                                                 : WillResizeSubviewsNotification,
                                                             this, info);
}

void SplitView::changed(int)
{
    // A delegate or observer may move a divider in answer to a restore; the flag keeps that from
    // writing over the saved frames.
    if (!m_restoring)
        saveFrames();
}

void SplitView::saveFrames()
{
    if (m_autosaveName.isEmpty())
        return;
    QVariantList frames;
    for (qsizetype i = 0; i < m_subviews.size(); ++i) {
        QRectF frame = frameOfSubview(i);
        // A collapsed subview keeps the size it had, so it comes back at that size.
        if (m_collapsed.at(i)) {
            if (m_vertical)
                frame.setWidth(m_sizes.at(i));
            else
                frame.setHeight(m_sizes.at(i));
        }
        // Six fields: x, y, width, height, hidden, collapsed. Hidden is YES only for a subview
        // hidden by something other than a collapse. restoreFrames reads fields by position, so
        // their order must stay.
        frames.append(formatString(QStringLiteral("%f, %f, %f, %f, %@, %@"), frame.x(), frame.y(), frame.width(),
                                   frame.height(), yesNo(m_subviews.at(i)->isHidden() && !m_collapsed.at(i)),
                                   yesNo(m_collapsed.at(i))));
    }
    defaults().setObject(frames, autosaveKeyForName(m_autosaveName));
}

// Reads the saved frames into local lists first, so one bad entry leaves the present layout
// untouched. The number of entries must match the number of subviews. Sizes are taken as saved,
// without scaling to the present length.
bool SplitView::restoreFrames()
{
    if (m_autosaveName.isEmpty())
        return false;
    const QVariantList frames = defaults().arrayForKey(autosaveKeyForName(m_autosaveName));
    if (frames.size() != m_subviews.size() || frames.isEmpty())
        return false;
    QList<double> sizes;
    QList<bool> collapsed;
    for (const QVariant& entry : frames) {
        const QStringList parts = entry.toString().split(QLatin1Char(','));
        // The flags may be missing: an entry with only the four frame numbers is read as not
        // collapsed.
        if (parts.size() < 4)
            return false;
        bool ok = false;
        const double size = parts.at(m_vertical ? 2 : 3).trimmed().toDouble(&ok);
        if (!ok || size < 0)
            return false;
        sizes.append(size);
        collapsed.append(parts.size() > 5 && parts.at(5).trimmed() == QLatin1String("YES"));
    }
    announce(false, -1);
    m_sizes = sizes;
    m_collapsed = collapsed;
    layoutSubviews();
    announce(true, -1);
    return true;
}

// Restores at once, so the subviews must already have been added; with none there is nothing to
// match the saved frames. The name is set first because the key is made from it.
void SplitView::setAutosaveName(const QString& name)
{
    if (name == m_autosaveName)
        return;
    m_autosaveName = name;
    m_restoring = true;
    restoreFrames();
    m_restoring = false;
}

void SplitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSizeF oldSize = event->oldSize().isValid() ? QSizeF(event->oldSize()) : QSizeF();
    // A delegate that implements this does the whole layout itself, and adjustSubviews is not run.
    if (m_delegate && m_delegate->implementsResizeSubviews())
        m_delegate->resizeSubviewsWithOldSize(this, oldSize);
    else
        adjustSubviews();
}

void SplitView::drawDividerInRect(QPainter& painter, const QRectF& rect)
{
    // Thin dividers are a plain line; thicker ones get a dot 4 across as a handle.
    if (m_dividerThickness <= 1.0) {
        painter.fillRect(rect, QColor(0x9c, 0x9c, 0x9c));
        return;
    }
    painter.fillRect(rect, QColor(0xe8, 0xe8, 0xe8));
    const QPointF centre = rect.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x80, 0x80, 0x80));
    painter.drawEllipse(centre, 2.0, 2.0);
}

void SplitView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int i = 0; i < int(m_subviews.size()) - 1; ++i)
        drawDividerInRect(painter, rectOfDividerAtIndex(i));
}

// Besides the divider's own rect, an extra area from the delegate counts, which makes a thin
// divider easier to grab. Where areas overlap, the lower index wins.
int SplitView::dividerAt(const QPointF& point) const
{
    for (int i = 0; i < int(m_subviews.size()) - 1; ++i) {
        if (rectOfDividerAtIndex(i).contains(point))
            return i;
        if (m_delegate && m_delegate->additionalEffectiveRectOfDividerAtIndex(const_cast<SplitView*>(this), i).contains(point))
            return i;
    }
    return -1;
}

void SplitView::mousePressEvent(QMouseEvent* event)
{
    m_draggedDivider = dividerAt(event->position());
    if (m_draggedDivider < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const double along = m_vertical ? event->position().x() : event->position().y();
    // Keeps the distance from the divider's edge to the pointer, so the divider does not jump on
    // the first move. Pressed at 103 on a divider at 100, the offset is 3, and a move to 153 puts
    // it at 150.
    m_dragOffset = along - (originOf(m_draggedDivider) + sizeOf(m_draggedDivider));
}

void SplitView::mouseMoveEvent(QMouseEvent* event)
{
    // No divider is being dragged, so the move only updates the cursor.
    if (m_draggedDivider < 0) {
        const int divider = dividerAt(event->position());
        if (divider >= 0)
            setCursor(m_vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
        else
            unsetCursor();
        QWidget::mouseMoveEvent(event);
        return;
    }
    const double along = m_vertical ? event->position().x() : event->position().y();
    setPosition(along - m_dragOffset, m_draggedDivider);
}

void SplitView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_draggedDivider < 0)
        QWidget::mouseReleaseEvent(event);
    m_draggedDivider = -1;
}

void SplitView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int divider = dividerAt(event->position());
    if (divider < 0 || !m_delegate) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The subview after the divider collapses first, as the desktop does for a trailing pane.
    for (QWidget* subview : { m_subviews.at(divider + 1), m_subviews.at(divider) }) {
        // The first subview that the delegate allows on both questions is toggled and the search
        // ends, so one double-click changes at most one. A subview already collapsed is expanded
        // the same way.
        if (m_delegate->canCollapseSubview(this, subview)
            && m_delegate->shouldCollapseSubviewForDoubleClickOnDivider(this, subview, divider)) {
            setSubviewCollapsed(subview, !isSubviewCollapsed(subview));
            return;
        }
    }
}

} // namespace platform
