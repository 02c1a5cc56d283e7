/*
 * Draws and edits a heading on one fixed-height line centred in its row. Drawing, editing and
 * selecting all take their rectangle from titleRectForBounds, so the text keeps its place when
 * editing starts. The colour is set anew before each of them, because it depends on the state at
 * that moment.
 */
#include "util/ui/CVTagBundleOutlineCell.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "util/ui/ColorExtensions.h"

using namespace platform;

CVTagBundleOutlineCell::CVTagBundleOutlineCell()
{
    setEditable(true);
    setFont(TextAttributes::boldSystemFont(TextAttributes::smallSystemFontSize()));
    setLineBreakMode(LineBreakMode::TruncatingTail);
}

std::unique_ptr<Cell> CVTagBundleOutlineCell::copy() const { return std::unique_ptr<Cell>(new CVTagBundleOutlineCell(*this)); }

QRectF CVTagBundleOutlineCell::titleRectForBounds(const QRectF& bounds) const
{
    // A row 24 high at y 100 puts the line at 105. A row lower than the line lets it stick out
    // equally above and below.
    return QRectF(bounds.x(), bounds.y() + bounds.height() / 2 - LineHeight / 2, bounds.width(), LineHeight);
}

QColor CVTagBundleOutlineCell::headingColor() const
{
    const BackgroundStyle style = backgroundStyle();
    // The background is tested first, so a dark or lowered row stays white even while the
    // application is inactive.
    if (style == BackgroundStyle::Dark || style == BackgroundStyle::Lowered)
        return Color::whiteColor();
    if (Application::sharedApplication().isActive())
        return CVExtensions::groupRowTextColor();
    return Color::calibratedWhite(0.37, 1.0);
}

void CVTagBundleOutlineCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    setTextColor(headingColor());
    TextFieldCell::drawInteriorWithFrame(titleRectForBounds(cellFrame), controlView);
}

void CVTagBundleOutlineCell::editWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                                           const Event& event)
{
    // Editing takes the section colour whatever the background; the next drawWithFrame chooses
    // again.
    setTextColor(CVExtensions::groupRowTextColor());
    TextFieldCell::editWithFrame(titleRectForBounds(rect), controlView, editor, delegate, event);
}

void CVTagBundleOutlineCell::selectWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                                             int selectionStart, int selectionLength)
{
    setTextColor(CVExtensions::groupRowTextColor());
    TextFieldCell::selectWithFrame(titleRectForBounds(rect), controlView, editor, delegate, selectionStart, selectionLength);
}
