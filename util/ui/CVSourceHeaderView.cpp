/*
 * Draws a gradient header with a centred title and holds a grabber image at its left or right end.
 * The title is painted by a cell, while the grabber is a subview whose image and visibility are
 * bound to this view's keys, so the accessor table and the key dependencies must match the
 * bindings. The look depends on whether the application is active and the window frontmost;
 * application and window notifications therefore trigger redraws, and the window ones are moved
 * over whenever the view changes window.
 */
#include "util/ui/CVSourceHeaderView.h"

#include "platform/core/Accessors.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/app/Application.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/ValueTransformer.h"
#include "platform/ui/control/ImageView.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/window/Window.h"
#include "util/ui/SourceListArtwork.h"
#include "util/ui/WindowExtensions.h"

#include <cmath>
#include <cstdio>

using namespace platform;

CVSourceHeaderView::CVSourceHeaderView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    // Must come first: dragViewFrame in the next line takes its size from the registered grabber
    // image.
    SourceListArtwork::registerImages();
    m_dragView = new ImageView(dragViewFrame());
    m_dragView->setImageFrameStyle(ImageCell::FrameStyle::None);
    m_dragView->setImageAlignment(ImageCell::ImageAlignment::Center);
    m_dragView->setImageScaling(ImageCell::ImageScaling::ProportionallyDown);
    m_dragView->cell()->setFocusRingType(Cell::FocusRingType::None);
    m_dragView->setEditable(false);
    m_dragView->setAutoresizingMask(dragViewAutoresizingMask());
    // The kit's image view shows its "image"; it is hidden unless the header is draggable.
    bind(m_dragView, QStringLiteral("image"), this, QStringLiteral("dragViewImage"));
    // The value is negated on its way: isDraggable false makes hidden true.
    bind(m_dragView, QStringLiteral("hidden"), this, QStringLiteral("isDraggable"),
         { { BindingOption::ValueTransformerName, ValueTransformer::NegateBooleanTransformerName } });

    m_titleCell.setBezeled(false);
    m_titleCell.setBackgroundStyle(Cell::BackgroundStyle::Raised);
    m_titleCell.setLineBreakMode(LineBreakMode::TruncatingMiddle);
    m_titleCell.setControlSize(Cell::ControlSize::Small);
    m_titleCell.setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    m_titleCell.setAlignment(TextAlignment::Left);

    addSubview(m_dragView);
}

CVSourceHeaderView::~CVSourceHeaderView()
{
    // The observers capture this, so they must be gone before the view is.
    NotificationCenter::defaultCenter().removeObserver(this);
    unbind(m_dragView, QStringLiteral("image"));
    unbind(m_dragView, QStringLiteral("hidden"));
}

const KeyValueAccessors* CVSourceHeaderView::accessors() const
{
    // Built once on top of the View table and shared by all instances. The constructor's bindings
    // look up their keys here; dragViewImage has no setter.
    static const Accessors<CVSourceHeaderView> table =
        Accessors<CVSourceHeaderView>(View::accessors())
            .property("title", &CVSourceHeaderView::title, &CVSourceHeaderView::setTitle)
            .property("drawTopBorder", &CVSourceHeaderView::drawTopBorder, &CVSourceHeaderView::setDrawTopBorder)
            .property("isDraggable", &CVSourceHeaderView::isDraggable, &CVSourceHeaderView::setIsDraggable)
            .property("dragVertically", &CVSourceHeaderView::dragVertically, &CVSourceHeaderView::setDragVertically)
            .property("dragViewAlignment", &CVSourceHeaderView::dragViewAlignment, &CVSourceHeaderView::setDragViewAlignment)
            .value("dragViewImage", [](const CVSourceHeaderView* header) { return QVariant::fromValue(header->dragViewImage()); });
    return &table;
}

QStringList CVSourceHeaderView::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // The image is computed, not stored, so a change of dragVertically has to count as a change of
    // dragViewImage for the bound image view to follow.
    if (key == QLatin1String("dragViewImage"))
        return { QStringLiteral("dragVertically") };
    return View::keyPathsForValuesAffectingValueForKey(key);
}

void CVSourceHeaderView::setTitle(const QString& title)
{
    changeValue(m_title, title, QStringLiteral("title"));
    // The cell keeps its own string, and drawRect paints from the cell, so it must be updated with
    // the property.
    m_titleCell.setStringValue(m_title);
    setNeedsDisplay(true);
}

void CVSourceHeaderView::setDrawTopBorder(bool flag)
{
    changeValue(m_drawTopBorder, flag, QStringLiteral("drawTopBorder"));
    setNeedsDisplay(true);
}

void CVSourceHeaderView::setIsDraggable(bool flag) { changeValue(m_isDraggable, flag, QStringLiteral("isDraggable")); }

void CVSourceHeaderView::setDragVertically(bool flag)
{
    if (flag == m_dragVertically)
        return;
    changeValue(m_dragVertically, flag, QStringLiteral("dragVertically"));
}

void CVSourceHeaderView::setDragViewAlignment(unsigned alignment)
{
    if (alignment == m_dragViewAlignment)
        return;
    // An unknown value is reported on stderr and the old alignment stays, since the frame and mask
    // below know only left and right.
    if (alignment != AlignLeft && alignment != AlignRight) {
        std::fprintf(stderr, "Invalid dragViewAlignment = %u\n", alignment);
        return;
    }
    changeValue(m_dragViewAlignment, alignment, QStringLiteral("dragViewAlignment"));
    // Frame and mask both depend on the side, so they change together; with an old mask the
    // grabber would drift from its edge at the next resize.
    m_dragView->setFrame(dragViewFrame());
    m_dragView->setAutoresizingMask(dragViewAutoresizingMask());
}

Image CVSourceHeaderView::dragViewImage() const
{
    return SourceListArtwork::imageNamed(m_dragVertically ? QStringLiteral("VerticalGrabber") : QStringLiteral("HorizontalGrabber"));
}

QRectF CVSourceHeaderView::dragViewFrame() const
{
    const QSizeF image = dragViewImage().size();
    const double width = frame().width(), height = frame().height();
    // Keeps 3 points to the chosen edge: in a header 200 wide, a grabber 10 wide sits at x 187 on
    // the right or 3 on the left.
    const double x = m_dragViewAlignment == AlignRight ? width - (image.width() + 3) : 3;
    return QRectF(x, std::ceil((height - image.height()) * 0.5), image.width(), image.height());
}

unsigned CVSourceHeaderView::dragViewAutoresizingMask() const
{
    // The margin away from the chosen edge stretches, so the grabber stays at its edge; both
    // vertical margins stretch to keep it centred.
    return (m_dragViewAlignment == AlignRight ? MinXMargin : MaxXMargin) | MinYMargin | MaxYMargin;
}

bool CVSourceHeaderView::drawsActive() const
{
    return Application::sharedApplication().isActive() && HSExtensions::isFrontmostWindow(window());
}

void CVSourceHeaderView::awakeFromNib()
{
    View::awakeFromNib();
    // A repeated call would otherwise register the application observers again.
    if (m_observesApplication)
        return;
    m_observesApplication = true;
    NotificationCenter& centre = NotificationCenter::defaultCenter();
    const auto redraw = [this](const Notification&) { setNeedsDisplay(true); };
    centre.addObserver(this, Application::DidBecomeActiveNotification, nullptr, redraw);
    centre.addObserver(this, Application::DidResignActiveNotification, nullptr, redraw);
}

void CVSourceHeaderView::observeWindow(Window* window, bool observe)
{
    if (!window)
        return;
    NotificationCenter& centre = NotificationCenter::defaultCenter();
    if (!observe) {
        // Removed by name and window, so the application observers of this view stay registered.
        centre.removeObserver(this, Window::DidBecomeKeyNotification, window);
        centre.removeObserver(this, Window::DidResignKeyNotification, window);
        return;
    }
    const auto redraw = [this](const Notification&) { setNeedsDisplay(true); };
    centre.addObserver(this, Window::DidBecomeKeyNotification, window, redraw);
    centre.addObserver(this, Window::DidResignKeyNotification, window, redraw);
}

void CVSourceHeaderView::viewWillMoveToWindow(Window* newWindow)
{
    // window() is still the old window here; after the move its observers could no longer be found
    // through it.
    observeWindow(window(), false);
    View::viewWillMoveToWindow(newWindow);
}

void CVSourceHeaderView::viewDidMoveToWindow()
{
    View::viewDidMoveToWindow();
    // window() is now the new window, or null when the view was taken out, which observeWindow
    // ignores.
    observeWindow(window(), true);
}

void CVSourceHeaderView::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const QRectF b = bounds();
    const bool active = drawsActive();
    // The inactive greys are lighter and closer together: 0.95 to 0.7 instead of 0.9 to 0.55.
    const Gradient gradient(Color::calibratedWhite(active ? 0.9 : 0.95), Color::calibratedWhite(active ? 0.55 : 0.7));
    gradient.drawInRect(QRectF(b.x(), b.y() + 1, b.width(), b.height() - 1), 270);
    if (m_drawTopBorder)
        context->fillRect(QRectF(b.x(), b.y() + b.height() - 1, b.width(), 1), Color::calibratedWhite(0.4));
    context->fillRect(QRectF(b.x(), b.y(), b.width(), 1), Color::calibratedWhite(0.4));

    const QSizeF natural = m_titleCell.cellSize();
    // A title wider than the header is cut to the header's width, and the cell then truncates it
    // in the middle.
    const double width = std::min(natural.width(), b.width());
    // Rounded to whole points: a title 81 wide in a header of 200 starts at floor(59.5) = 59.
    const QRectF titleRect(std::floor((b.width() - width) * 0.5), std::ceil((b.height() - natural.height()) * 0.5), width,
                           natural.height());
    m_titleCell.drawWithFrame(titleRect, this);
}
