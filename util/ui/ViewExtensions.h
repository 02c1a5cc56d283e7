#pragma once

#include <QString>
#include <QWidget>

namespace platform {
class Window;
}

// Helpers on views of the window kit, and on the Qt widgets that stand among them (tables and outlines are
// item views, not kit views). Main thread only.
namespace HSExtensions {

// Whether some ancestor of view (not view itself) is a T.
template <class T>
bool isDescendantOfViewOfClass(const QWidget* view)
{
    for (const QWidget* ancestor = view ? view->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget())
        if (dynamic_cast<const T*>(ancestor))
            return true;
    return false;
}

// The nearest ancestor of view that is a T, or null.
template <class T>
T* superviewOfClass(const QWidget* view)
{
    for (QWidget* ancestor = view ? view->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget())
        if (T* found = dynamic_cast<T*>(ancestor))
            return found;
    return nullptr;
}

// The first T among view's subviews, depth first: each child in order, itself when it is one, else what
// a search inside it finds.
template <class T>
T* subviewOfClass(const QWidget* view)
{
    if (!view)
        return nullptr;
    for (QObject* object : view->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child)
            continue;
        if (T* found = dynamic_cast<T*>(child))
            return found;
        if (T* found = subviewOfClass<T>(child))
            return found;
    }
    return nullptr;
}

// The clip view of view: the viewport of a scroll area, view itself when it is one, else its nearest
// ancestor that is one; null when view is not scrolled.
QWidget* enclosingClipView(QWidget* view);

// The kit window view is in, or null.
platform::Window* windowOfView(const QWidget* view);

// Whether view is its window's first responder: the focus is on it, or on the field editor it lends its
// text to (a control being edited, a table's cell being edited).
bool isFirstResponderForInactiveWindow(const QWidget* view);
// The same, and the window is the frontmost window (what cells look at to draw active or inactive).
bool isFirstResponder(const QWidget* view);

// Page-wise scrolling: "down" is towards the end of the content (larger y in a flipped view, smaller in an
// unflipped one). A step is one visible height, stopping at either end; the horizontal place stays.
// view is a kit view inside a scroll area, or a scroll area itself (a table), which scrolls as flipped.
bool canScrollDown(const QWidget* view);
bool canScrollUp(const QWidget* view);
void scrollDown(QWidget* view);
void scrollUp(QWidget* view);

// Debugging aid: the lines printHierarchyForView logs, one per descendant, four spaces per level of
// depth, each view's line followed by those of its subviews.
QStringList hierarchyLinesForView(const QWidget* view, int level);
void printHierarchyForView(const QWidget* view, int level);

} // namespace HSExtensions
