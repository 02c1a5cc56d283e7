/*
 * Puts controls and note pages into chosen states and draws them into PNG files for a person to
 * look at. The fixture supplies the window; a control is added to content(), drawn by magnified()
 * and saved by keepRender(), while note pages are painted onto a sheet with drawPage(). Some
 * controls are captured more than once, so the order of state changes and captures decides what
 * each picture shows. The inspector test also runs the event loop between steps, so that focus
 * changes can settle before a capture.
 */
#include "platform/text/TextAttributes.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Image.h"
#include "tests/support/TestHelpers.h"
#include "tests/util/ui/ControlsTestSupport.h"
#include "util/ui/CVEditToolbarView.h"
#include "util/ui/CVImageView.h"
#include "util/ui/CVMultiActionSegmentedControl.h"
#include "util/ui/CVPageView.h"
#include "util/ui/CVPathView.h"
#include "util/ui/CVRatingIndicator.h"
#include "util/ui/CVResizingSegmentedControl.h"
#include "util/ui/CVRolloverButton.h"
#include "util/ui/CVTexturedCheckbox.h"
#include "util/ui/PFInspectorTextField.h"
#include "util/ui/PFRaisedTextView.h"

#include "platform/ui/window/WindowDelegate.h"

#include <QPainter>

using namespace platform;
using controlstest::keepRender;
using controlstest::render;

namespace {

class ControlsRenderTest : public controlstest::ControlsTest {};

class RaisedEditors : public WindowDelegate {
public:
    // A QPointer turns null when the editor is destroyed, so a later request makes a new editor
    // instead of handing out a dead one.
    QPointer<PFRaisedTextView> editor;
    FieldEditor* windowWillReturnFieldEditor(Window* window, QObject* client) override
    {
        if (!qobject_cast<PFInspectorTextField*>(client))
            return nullptr;
        if (!editor)
            editor = new PFRaisedTextView(window);
        return editor;
    }
};

// A view drawn at twice its size, so the small controls can be looked at.
QImage magnified(QWidget* widget, QColor background = Qt::white)
{
    // Both sides grow by three with no smoothing, so each pixel becomes a 3 by 3 block and fine
    // edges stay sharp: a rating of 65 by 13 gives 195 by 39.
    const QImage image = render(widget, background);
    return image.scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

// Draws each control as the program shows it and keeps the pictures beside the test program
// (rendered/*.png) to be looked at; the checks only make sure something was drawn.
TEST_F(ControlsRenderTest, RendersEveryControl)
{
    struct Rating {
        double value;
        bool bordered, dots, highlighted;
        const char* name;
    };
    for (const Rating& each : {Rating{3, false, true, false, "rating-3-dots"}, Rating{2, true, false, false, "rating-2-bordered"},
                               Rating{4, true, true, true, "rating-4-bordered-highlighted"}, Rating{0, false, false, true, "rating-0-highlighted"}}) {
        auto* rating = new CVRatingIndicator(QRectF(0, 0, 65, 13));
        rating->setMaxValue(5);
        rating->setDoubleValue(each.value);
        rating->setBordered(each.bordered);
        rating->setAlwaysDrawDots(each.dots);
        rating->cell()->setHighlighted(each.highlighted);
        content()->addSubview(rating);
        // Blue lies behind a rating that is highlighted and has no border, here the fourth; the
        // third is highlighted too, but its border keeps it on white.
        const QImage image = magnified(rating, each.highlighted && !each.bordered ? QColor(56, 117, 215) : QColor(Qt::white));
        keepRender(image, QString::fromLatin1(each.name));
        EXPECT_FALSE(image.isNull());
        delete rating;
    }

    auto* multi = new CVMultiActionSegmentedControl(QRectF(0, 0, 110, 24));
    multi->setSegmentCount(3);
    for (int i = 0; i < 3; ++i) {
        multi->setWidth(32, i);
        multi->setLabel(QStringList{"Add", "Edit", "Remove"}.at(i), i);
    }
    // The key is the prefix followed by the segment's index, so this turns off segment 2, Remove,
    // and leaves Add and Edit as they were.
    multi->setValueForKey(false, CVEnabledForSegmentKeyPrefix + QStringLiteral("2"));
    content()->addSubview(multi);
    keepRender(magnified(multi), QStringLiteral("segmented-multi-action"));

    auto* resizing = new CVResizingSegmentedControl(QRectF(0, 0, 100, 24));
    resizing->setSegmentCount(3);
    for (int i = 0; i < 3; ++i)
        resizing->setLabel(QStringList{"List", "Icons", "Flow"}.at(i), i);
    content()->addSubview(resizing);
    resizing->awakeFromNib();
    resizing->viewGeometryDidChange();
    resizing->setSelectedSegment(1);
    keepRender(magnified(resizing), QStringLiteral("segmented-resizing"));

    auto* strip = new CVEditToolbarView(QRectF(0, 0, 240, 26));
    content()->addSubview(strip);
    keepRender(magnified(strip), QStringLiteral("edit-toolbar"));

    auto* path = new CVPathView(QRectF(0, 0, 240, 22));
    content()->addSubview(path);
    path->awakeFromNib();
    keepRender(magnified(path), QStringLiteral("path-view"));

    auto* rollover = new CVRolloverButton(QRectF(0, 0, 180, 22));
    rollover->setTitle(QStringLiteral("Open Library…"));
    rollover->setImage(Image::drawn(QSizeF(16, 16), false, [](GraphicsContext& context) {
        context.fillRect(QRectF(2, 2, 12, 12), QColor(230, 170, 40));
    }));
    content()->addSubview(rollover);
    keepRender(magnified(rollover), QStringLiteral("rollover-plain"));
    rollover->rolloverCell()->setDrawHighlight(true);
    keepRender(magnified(rollover), QStringLiteral("rollover-band"));

    for (int state : {int(Cell::OffState), int(Cell::OnState), int(Cell::MixedState)}) {
        auto* checkbox = new CVTexturedCheckbox(QRectF(0, 0, 18, 18));
        checkbox->setAllowsMixedState(true);
        checkbox->setState(state);
        content()->addSubview(checkbox);
        // The mixed state is tested first because the next test takes any other nonzero state for
        // on; off has to be zero for the names to fit.
        keepRender(magnified(checkbox), QStringLiteral("checkbox-%1").arg(state == Cell::MixedState ? "mixed" : state ? "on" : "off"));
        checkbox->cell()->setHighlighted(true);
        keepRender(magnified(checkbox), QStringLiteral("checkbox-%1-pressed").arg(state == Cell::MixedState ? "mixed" : state ? "on" : "off"));
        delete checkbox;
    }

    auto* imageView = new CVImageView(QRectF(0, 0, 80, 60));
    // At 160 by 60 the image is twice as wide as the view, so the picture shows how the view
    // treats a shape unlike its own; the pink background shows through wherever the view paints
    // nothing.
    imageView->setImage(Image::drawn(QSizeF(160, 60), false, [](GraphicsContext& context) {
        context.fillRect(QRectF(0, 0, 160, 60), QColor(40, 120, 200));
        context.fillRect(QRectF(60, 10, 40, 40), QColor(240, 240, 240));
    }));
    content()->addSubview(imageView);
    keepRender(magnified(imageView, QColor(250, 230, 230)), QStringLiteral("image-view"));
}

TEST_F(ControlsRenderTest, RendersAnInspectorPairHighlightedAndEditing)
{
    // Lives on the stack while the window lasts until TearDown(), which is why the delegate is
    // taken off again at the end.
    RaisedEditors editors;
    window->setDelegate(&editors);
    auto* panel = new View(QRectF(0, 0, 260, 40));
    content()->addSubview(panel);
    auto* label = new PFInspectorTextField(QRectF(8, 12, 50, 17));
    label->setStringValue(QStringLiteral("Name"));
    label->setEditable(false);
    label->setAlignment(TextAlignment::Right);
    auto* value = new PFInspectorTextField(QRectF(58, 12, 190, 17));
    value->setStringValue(QStringLiteral("Budget 2026.pdf"));
    label->setTargetField(value);
    value->setLabelField(label);
    panel->addSubview(label);
    panel->addSubview(value);
    label->awakeFromNib();
    value->awakeFromNib();
    window->makeKeyAndOrderFront(nullptr);
    test::runFor(10);
    // Showing the window can give a field the focus, so it is taken away and the loop run once
    // more; otherwise the idle picture could show an open editor.
    window->makeFirstResponder(nullptr);
    test::runFor(1);
    keepRender(magnified(panel, QColor(232, 232, 232)), QStringLiteral("inspector-idle"));
    // The flags are set directly, without mouse events, and on both fields, so this picture does
    // not depend on the tracking area.
    label->setMouseInside(true);
    value->setMouseInside(true);
    keepRender(magnified(panel, QColor(232, 232, 232)), QStringLiteral("inspector-highlighted"));
    // A press on the label opens the editor of its target field, so it is the value that must have
    // an editor before the last picture is taken.
    label->mouseDown(controlstest::mouse(Event::Type::LeftMouseDown, label, QPointF(5, 5)));
    test::runFor(5);
    ASSERT_NE(value->currentEditor(), nullptr);
    keepRender(magnified(panel, QColor(232, 232, 232)), QStringLiteral("inspector-editing"));
    window->setDelegate(nullptr);
}

TEST_F(ControlsRenderTest, RendersTheFirstTwoPagesOfALongNote)
{
    CVPageView::setSharedPaperLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                                 QMarginsF(72, 90, 72, 90), QPageLayout::Point));
    QString text;
    for (int i = 1; i <= 120; ++i)
        text += QStringLiteral("Paragraph %1: the page view lays the note out page by page at the shared paper size.\n").arg(i);
    CVPageView view(CVPageView::pageRect());
    view.setAttributedString(AttributedString(text.trimmed()));
    ASSERT_GE(view.numPages(), 2);
    for (int page = 1; page <= 2; ++page) {
        // The page on its sheet, where printing puts it.
        QImage sheet(612, 792, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.setPen(QColor(200, 200, 200));
        // The sheet has one pixel a point, and the margins put the 468 by 612 page at (72, 90) on
        // it. The outline is drawn before the translation because its place is given in sheet
        // coordinates; drawPage() then paints from the moved origin.
        const QPointF location = view.locationOfPrintRect(view.rectForPage(page));
        painter.drawRect(QRectF(location, view.rectForPage(page).size()));
        painter.translate(location);
        view.drawPage(page, painter);
        painter.end();
        keepRender(sheet, QStringLiteral("page-view-page-%1").arg(page));
    }
    // The paper layout is static and would outlast this test, so it is set back to a default one.
    CVPageView::setSharedPaperLayout(QPageLayout());
}
