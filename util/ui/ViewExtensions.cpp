/*
 * Finds the clip view, window and focus of a widget, scrolls by pages, and lists widget trees. Kit
 * views and plain Qt scroll areas are first reduced to the same few numbers by scrollingOf; the
 * page rules work on those, and scrollTo turns the result back into a scroll bar value. Focus
 * questions go through the kit window's first responder, so a widget outside a kit window never
 * has the focus here.
 */
#include "util/ui/ViewExtensions.h"

#include "platform/ui/view/View.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"
#include "util/ui/WindowExtensions.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace HSExtensions {

namespace {

// A widget is a clip view when its parent is a scroll area that names it as its viewport. Scroll
// bars and other children of the area do not pass.
bool isClipView(const QWidget* widget)
{
    auto* area = widget ? qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
    return area && area->viewport() == widget;
}

// The scroll area whose viewport holds widget.
QAbstractScrollArea* enclosingScrollArea(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (isClipView(w))
            return static_cast<QAbstractScrollArea*>(w->parentWidget());
    return nullptr;
}

// What the page rules need: the visible rectangle's origin y and height, the content's height and the
// direction of y.
struct Scrolling {
    double y = 0, h = 0, f = 0;
    bool flipped = true;
    bool valid = false;
};

// valid stays false when there is nothing to scroll, and the callers then do nothing.
Scrolling scrollingOf(const QWidget* view)
{
    Scrolling s;
    // A scroll area that is also a kit view is measured as a kit view.
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(view); area && !qobject_cast<const platform::View*>(view)) {
        const QScrollBar* bar = area->verticalScrollBar();
        s.y = bar->value();
        s.h = area->viewport()->height();
        // The bar's range is the content height less one page, so the page is added back: a range
        // of 0 to 700 with a viewport of 300 makes a content height of 1000.
        s.f = bar->maximum() - bar->minimum() + s.h;
        // Makes y count from 0 even if the bar's minimum is not 0; scrollTo adds the minimum
        // again.
        s.y -= bar->minimum();
        s.valid = true;
        return s;
    }
    auto* kitView = qobject_cast<const platform::View*>(view);
    if (!kitView || !enclosingScrollArea(kitView->parentWidget()))
        return s;
    const QRectF visible = kitView->visibleRect();
    s.y = visible.y();
    s.h = visible.height();
    s.f = kitView->frame().height();
    s.flipped = kitView->isFlipped();
    s.valid = true;
    return s;
}

// Must take the same branch as scrollingOf, since newY is in the units measured there.
// QScrollBar::setValue keeps the result within the bar's range.
void scrollTo(QWidget* view, const Scrolling& s, double newY)
{
    if (auto* area = qobject_cast<QAbstractScrollArea*>(view); area && !qobject_cast<platform::View*>(view)) {
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(bar->minimum() + int(std::lround(newY)));
        return;
    }
    auto* kitView = qobject_cast<platform::View*>(view);
    QAbstractScrollArea* area = kitView ? enclosingScrollArea(kitView->parentWidget()) : nullptr;
    if (!area)
        return;
    // Move the scroller by the distance, in pixels, between the visible rectangle and the wanted one.
    const QRectF visible = kitView->visibleRect();
    const QRectF wanted(visible.x(), newY, visible.width(), s.h);
    // Both rectangles are converted to widget coordinates before subtracting, so the view's y
    // direction is already accounted for in the sign.
    const double delta = kitView->toWidget(wanted).top() - kitView->toWidget(visible).top();
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->value() + int(std::lround(delta)));
}

} // namespace

QWidget* enclosingClipView(QWidget* view)
{
    for (QWidget* w = view; w; w = w->parentWidget())
        if (isClipView(w))
            return w;
    return nullptr;
}

platform::Window* windowOfView(const QWidget* view) { return view ? qobject_cast<platform::Window*>(view->window()) : nullptr; }

bool isFirstResponderForInactiveWindow(const QWidget* view)
{
    platform::Window* window = windowOfView(view);
    if (!window)
        return false;
    QObject* responder = window->firstResponder();
    if (responder == view)
        return true;
    // While a control is edited the focus is on the field editor, so the editor's delegate is
    // compared with view.
    if (auto* editor = qobject_cast<platform::FieldEditor*>(responder); editor && editor->isFieldEditor())
        return editor->delegate() == view;
    // A table edits its cells in an editor of its own over its rows.
    if (auto* items = qobject_cast<const QAbstractItemView*>(view))
        if (auto* widget = qobject_cast<QWidget*>(responder))
            return widget->parentWidget() == items->viewport();
    return false;
}

bool isFirstResponder(const QWidget* view)
{
    return isFrontmostWindow(windowOfView(view)) && isFirstResponderForInactiveWindow(view);
}

bool canScrollDown(const QWidget* view)
{
    const Scrolling s = scrollingOf(view);
    if (!s.valid)
        return false;
    // With y 700, height 300 and content 1000 a flipped view is at its end: 700 + 300 is not below
    // 1000. Unflipped, the end lies at y 0.
    return s.flipped ? s.y + s.h < s.f : s.y > 0;
}

bool canScrollUp(const QWidget* view)
{
    const Scrolling s = scrollingOf(view);
    if (!s.valid)
        return false;
    return s.flipped ? s.y > 0 : s.y + s.h < s.f;
}

void scrollDown(QWidget* view)
{
    const Scrolling s = scrollingOf(view);
    if (!s.valid)
        return;
    if (s.flipped)
        scrollTo(view, s, s.y + 2 * s.h > s.f ? s.f - s.h : s.y + s.h);
    else
        scrollTo(view, s, std::max(0.0, s.y - s.h));
}

void scrollUp(QWidget* view)
{
    const Scrolling s = scrollingOf(view);
    if (!s.valid)
        return;
    if (s.flipped)
        scrollTo(view, s, std::max(0.0, s.y - s.h));
    else
        scrollTo(view, s, s.y + 2 * s.h > s.f ? s.f - s.h : s.y + s.h);
}

// Children that are not widgets, such as layouts, are left out. Kit views also show their frame;
// view itself gets no line.
QStringList hierarchyLinesForView(const QWidget* view, int level)
{
    QStringList lines;
    if (!view)
        return lines;
    for (QObject* object : view->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child)
            continue;
        QString description = QString::fromLatin1(child->metaObject()->className());
        if (auto* kitView = qobject_cast<platform::View*>(child)) {
            const QRectF f = kitView->frame();
            description += QStringLiteral(" (%1, %2, %3, %4)").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height());
        }
        lines.append(QString(4 * level, QLatin1Char(' ')) + description);
        lines.append(hierarchyLinesForView(child, level + 1));
    }
    return lines;
}

void printHierarchyForView(const QWidget* view, int level)
{
    for (const QString& line : hierarchyLinesForView(view, level))
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

} // namespace HSExtensions
