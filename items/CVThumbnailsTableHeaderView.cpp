/*
 * Draws the sort bar above a thumbnails table and runs its pop-up menu. The first entry of
 * m_sortDescriptors is the shared state: the title, the menu's ticks and the drawing read it. A
 * click in the title area rebuilds the menu, and the chosen item comes back through setSortOrder,
 * which stores its descriptor before telling the delegate. The layout runs from right to left,
 * grabber, arrows, title, each frame computed from the one to its right, so hit testing and
 * drawing use the same rectangles.
 */
#include "items/CVThumbnailsTableHeaderView.h"

#include "items/CVThumbnailsTableHeaderViewDelegate.h"
#include "items/CVThumbnailsTableView.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/control/ImageView.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "util/ui/SourceListArtwork.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

using namespace platform;

namespace {

// The menu's keys, all ascending, with the comparison each sorts by.
const QList<std::pair<const char*, const char*>> SortKeys = {
    { "name", "filenameCompare:" },      { "kind", "caseInsensitiveCompare:" }, { "dateCreated", "compare:" },
    { "dateModified", "compare:" },      { "dateAdded", "compare:" },           { "rating", "compare:" },
    { "label.name", "caseInsensitiveCompare:" }, { "size", "compare:" },
};

// Two small arrows, one up and one down: the sign that the title opens a menu.
Image popupArrows()
{
    // An image already registered under this name is used as it is; the drawing below runs only
    // when the lookup finds none.
    const QString name = QStringLiteral("PopupArrows");
    Image image = Image::imageNamed(name);
    if (!image.isNull())
        return image;
    image = Image::drawn(QSizeF(7, 10), true, [](GraphicsContext& context) {
        QPainter& p = *context.painter();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 60));
        QPainterPath up;
        up.moveTo(0.5, 4);
        up.lineTo(3.5, 0.5);
        up.lineTo(6.5, 4);
        up.closeSubpath();
        QPainterPath down;
        down.moveTo(0.5, 6);
        down.lineTo(3.5, 9.5);
        down.lineTo(6.5, 6);
        down.closeSubpath();
        p.drawPath(up);
        p.drawPath(down);
    });
    Image::registerImage(name, image);
    // If the name still finds nothing after registering, the image just drawn is returned, so the
    // caller gets a picture either way.
    return Image::imageNamed(name).isNull() ? image : Image::imageNamed(name);
}

QFont smallFont()
{
    return TextAttributes::systemFont(TextAttributes::smallSystemFontSize());
}

} // namespace

CVThumbnailsTableHeaderView::CVThumbnailsTableHeaderView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    const Image grabber = SourceListArtwork::imageNamed(QStringLiteral("VerticalGrabber"));
    const QSizeF size = grabber.size();
    const QRectF b = bounds();
    // The grabber ends 3 points before the right edge and its vertical offset is rounded up: in a
    // bar 23 high a grabber 10 high gets ceil(6.5), which is 7.
    m_dragView = new ImageView(QRectF(b.right() - 3 - size.width(), b.top() + std::ceil((b.height() - size.height()) / 2),
                                      size.width(), size.height()));
    m_dragView->setImageFrameStyle(ImageCell::FrameStyle::None);
    m_dragView->setImage(grabber);
    m_dragView->setEditable(false);
    // The left margin is the one that stretches, so the grabber keeps its distance from the right
    // edge as the bar is resized. The arrows and the title follow, since their frames start from
    // its position.
    m_dragView->setAutoresizingMask(MinXMargin);
    addSubview(m_dragView);

    for (const auto& [key, selector] : SortKeys)
        m_allSortDescriptors.append(SortDescriptor(QString::fromLatin1(key), true, QString::fromLatin1(selector)));
}

CVThumbnailsTableHeaderView::~CVThumbnailsTableHeaderView() = default;

void CVThumbnailsTableHeaderView::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    m_sortDescriptors = descriptors;
    setNeedsDisplay(true);
}

std::optional<SortDescriptor> CVThumbnailsTableHeaderView::sortDescriptorForKey(const QString& key) const
{
    for (const SortDescriptor& descriptor : m_allSortDescriptors)
        if (descriptor.key() == key)
            return descriptor;
    return std::nullopt;
}

QString CVThumbnailsTableHeaderView::displayNameForKey(const QString& key) const
{
    // The table's delegate names the keys; the header's own delegate when the table's does not.
    CVThumbnailsTableHeaderViewDelegate* names =
        m_tableView ? dynamic_cast<CVThumbnailsTableHeaderViewDelegate*>(m_tableView->delegate()) : nullptr;
    if (!names)
        names = m_delegate;
    const QString name =
        names ? names->tableViewHeaderDisplayNameForSortDescriptorKey(const_cast<CVThumbnailsTableHeaderView*>(this), key)
              : QString();
    // Without a delegate, or with an empty answer from it, the key itself serves as the name, so
    // the title and the menu still show something such as "dateAdded".
    return name.isEmpty() ? key : name;
}

void CVThumbnailsTableHeaderView::setSortOrder(QObject* sender)
{
    // The sender must be a menu item that carries a SortDescriptor; with anything else the sort
    // stays as it is and the delegate is not told.
    auto* item = qobject_cast<MenuItem*>(sender);
    if (!item || !item->representedObject().canConvert<SortDescriptor>())
        return;
    // The new sort is in place before the delegate is called, because the delegate is handed only
    // the header and has to read the sort from it.
    m_sortDescriptors = { item->representedObject().value<SortDescriptor>() };
    if (m_delegate)
        m_delegate->tableViewHeaderSortDescriptorsDidChange(this);
    setNeedsDisplay(true);
}

Menu* CVThumbnailsTableHeaderView::sortMenu()
{
    auto menu = std::make_unique<Menu>(localizedString(QStringLiteral("Sort")));
    // With no sort set, value(0) gives a default-built descriptor, so the menu can still be built.
    const SortDescriptor current = m_sortDescriptors.value(0);
    const auto addItem = [&](const QString& title, const SortDescriptor& descriptor, bool on) {
        // The action is found by name on the target, so this text and the invokable method
        // setSortOrder must change together.
        MenuItem* item = menu->addItemWithTitle(title, QStringLiteral("setSortOrder:"), QString());
        item->setTarget(this);
        item->setRepresentedObject(QVariant::fromValue(descriptor));
        item->setState(on ? 1 : 0);
        item->qAction()->setFont(smallFont());
    };
    const QStringList keys = m_delegate ? m_delegate->tableViewHeaderSortDescriptorKeyDisplayOrder(this) : QStringList();
    for (const QString& key : keys) {
        const std::optional<SortDescriptor> descriptor = sortDescriptorForKey(key);
        if (!descriptor) {
            // A key the header has no descriptor for is a programming error.
            std::fprintf(stderr, "Descriptor for key \"%s\" not found\n", qPrintable(key));
            // A debug build stops here; where assertions are compiled out, the loop goes on and
            // the menu simply lacks this key.
            Q_ASSERT_X(false, "CVThumbnailsTableHeaderView::sortMenu", "Descriptor for key not found");
            continue;
        }
        // The tick compares keys alone, so the current key is ticked in a descending sort too. The
        // item carries the ascending descriptor, so picking a key starts it ascending, even the
        // current one.
        addItem(displayNameForKey(key), *descriptor, key == current.key());
    }
    menu->addItem(MenuItem::separatorItem());
    // Both direction items keep the current key and change only the direction. With "size"
    // descending, Ascending carries the reversed descriptor and Descending carries the current
    // one, ticked.
    addItem(localizedString(QStringLiteral("Ascending")), current.ascending() ? current : current.reversedSortDescriptor(),
            current.ascending());
    addItem(localizedString(QStringLiteral("Descending")), current.ascending() ? current.reversedSortDescriptor() : current,
            !current.ascending());
    // The header owns the menu, because the caller gets a bare pointer and uses it after this
    // method ends. Storing a new menu destroys the last one, so a pointer from an earlier call
    // must not be kept.
    m_sortMenu = std::move(menu);
    return m_sortMenu.get();
}

void CVThumbnailsTableHeaderView::mouseDown(const Event& event)
{
    // The united rectangle also covers the 5-point gap between title and arrows, so a click there
    // opens the menu as well.
    const QRectF area = titleFrame().united(arrowsImageFrame());
    const QPointF point = convertPointFromView(event.locationInWindow(), nullptr);
    if (!area.contains(point))
        return;
    Menu* menu = sortMenu();
    // The menu opens at the area's top-left corner (the header is not flipped: the top is the larger y).
    const QPointF corner(area.left(), area.bottom());
    const Event at = Event::mouseEvent(Event::Type::LeftMouseDown, convertPointToView(corner, nullptr), event.modifierFlags(),
                                       event.timestamp(), event.window(), event.eventNumber(), event.clickCount(),
                                       event.pressure());
    Menu::popUpContextMenu(menu, at, this);
}

QString CVThumbnailsTableHeaderView::titleString() const
{
    return displayNameForKey(m_sortDescriptors.value(0).key());
}

TextAttributes CVThumbnailsTableHeaderView::titleAttributes() const
{
    TextAttributes attributes;
    attributes.font = smallFont();
    attributes.shadow = Shadow(QSizeF(0, -1), 1.0, Color::deviceWhite(0.8, 1.0));
    return attributes;
}

QRectF CVThumbnailsTableHeaderView::arrowsImageFrame() const
{
    const QSizeF size = popupArrows().size();
    const QRectF b = bounds();
    // With the grabber at x 200 and arrows 7 by 10, they start at 200 - 5 - 7 = 188 and 5 points
    // below the middle.
    return QRectF(m_dragView->frame().x() - 5 - size.width(), b.top() + b.height() / 2 - std::floor(size.height() / 2),
                  size.width(), size.height());
}

QRectF CVThumbnailsTableHeaderView::titleFrame() const
{
    const QSizeF size = GraphicsContext::sizeOfString(titleString(), titleAttributes());
    const QRectF b = bounds();
    // The right edge stays 5 points before the arrows, so a longer title grows to the left. The
    // width is measured anew at each call and follows the current sort key.
    return QRectF(arrowsImageFrame().x() - 5 - size.width(), b.top() + b.height() / 2 - size.height() / 2 + 1, size.width(),
                  size.height());
}

void CVThumbnailsTableHeaderView::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const QRectF b = bounds();
    // The gradient fills the whole bar, so it has to come before the line, the arrows and the
    // title.
    Gradient(Color::calibratedWhite(0.95), Color::calibratedWhite(0.7)).drawInRect(b, 270);
    // The view is not flipped, so this one-point dark line lies along the bottom edge, next to the
    // table.
    context->fillRect(QRectF(b.x(), b.y(), b.width(), 1), Color::calibratedWhite(0.4));
    const QRectF arrows = arrowsImageFrame();
    context->drawImage(popupArrows(), arrows, QRectF(), CompositingOperation::SourceOver, 1.0);
    context->drawString(titleString(), titleFrame(), titleAttributes());
}
