#include "platform/core/UserDefaults.h"
#include "platform/ui/cell/ButtonCell.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/SegmentedControl.h"
#include "platform/ui/control/Slider.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "shell/CVViewOptionsPanel.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace platform;

namespace {

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

void clearSettings()
{
    QStringList keys = CVViewOptionsPanel::settingKeys();
    keys << CVViewOptionsPanel::CVVisibleSourceKey << CVViewOptionsPanel::CVPreviewOrientationKey
         << QStringLiteral("NSWindow Frame ") + CVViewOptionsPanel::CVViewOptionsFrameAutosaveName;
    for (const QString& key : keys)
        defaults().removeObjectForKey(key);
}

// What a control shows, as a number: a checkbox's state, a slider's value, a popup's chosen tag.
double shownValue(Control* control)
{
    if (auto* popUp = qobject_cast<PopUpButton*>(control))
        return popUp->selectedItem() ? popUp->selectedItem()->tag() : -1;
    if (auto* button = qobject_cast<Button*>(control))
        return button->state() == ButtonCell::OnState ? 1 : 0;
    return control->doubleValue();
}

// The user sets the control to value.
void choose(CVViewOptionsPanel& panel, Control* control, double value)
{
    if (auto* popUp = qobject_cast<PopUpButton*>(control))
        popUp->selectItemWithTag(int(value));
    else if (auto* button = qobject_cast<Button*>(control))
        button->setState(value != 0 ? ButtonCell::OnState : ButtonCell::OffState);
    else
        control->setDoubleValue(value);
    panel.takeValueFromControl(control);
}

double contentHeight(Window* window) { return window->contentRectForFrameRect(window->frame()).height(); }
double topEdge(Window* window) { return window->frame().y() + window->frame().height(); }

} // namespace

class ViewOptionsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearSettings();
        panel = std::make_unique<CVViewOptionsPanel>();
    }
    void TearDown() override
    {
        panel.reset();
        clearSettings();
    }
    std::unique_ptr<CVViewOptionsPanel> panel;
};

// Each control shows its setting (a missing one as the lists read it), writes what the user chooses into
// it, and follows a change made elsewhere.
TEST_F(ViewOptionsPanelTest, EachControlWritesItsSettingAndFollowsIt)
{
    panel->window();
    struct Case {
        QString key;
        View* optionView;
        double absent; // shown while the setting is missing
        double chosen; // what the user sets
        double elsewhere; // set outside the window afterwards
    };
    const QList<Case> cases = {
        {QStringLiteral("ShowGroupItemCounts"), panel->groupsView(), 1, 0, 1},
        {QStringLiteral("GroupsIconSizeMode"), panel->groupsView(), 0, 1, 0},
        {QStringLiteral("ShowTagItemCounts"), panel->tagsView(), 1, 0, 1},
        {QStringLiteral("TagsSortOrder"), panel->tagsView(), 0, 2, 1},
        {QStringLiteral("ShowSystemTags"), panel->tagsView(), 0, 1, 0},
        {QStringLiteral("ShowTrashTags"), panel->tagsView(), 0, 1, 0},
        {QStringLiteral("TagItemsDisplayMode"), panel->tagsView(), 0, 1, 0},
        {QStringLiteral("ListIconSize"), panel->landscapeView(), 16, 64, 32},
        {QStringLiteral("ShowLabelColors"), panel->landscapeView(), 1, 0, 1},
        {QStringLiteral("ShowKindColumn"), panel->landscapeView(), 1, 0, 1},
        {QStringLiteral("ShowDateCreatedColumn"), panel->landscapeView(), 0, 1, 0},
        {QStringLiteral("ShowCommentsColumn"), panel->landscapeView(), 1, 0, 1},
        {QStringLiteral("ThumbnailsIconSize"), panel->portraitView(), 48, 100, 64},
        {QStringLiteral("ThumbnailsAdditionalInfo"), panel->portraitView(), 0, 5, 3},
        {QStringLiteral("ShowLabelColors"), panel->portraitView(), 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        clearSettings();
        Control* control = panel->controlForKey(c.key, c.optionView);
        ASSERT_NE(control, nullptr);
        EXPECT_DOUBLE_EQ(shownValue(control), c.absent);
        choose(*panel, control, c.chosen);
        ASSERT_TRUE(defaults().objectForKey(c.key).isValid());
        EXPECT_DOUBLE_EQ(defaults().doubleForKey(c.key), c.chosen);
        defaults().setObject(c.elsewhere, c.key);
        EXPECT_DOUBLE_EQ(shownValue(control), c.elsewhere);
    }
    // Every column of the list has its switch.
    for (const QString& identifier : CVViewOptionsPanel::listColumnIdentifiers())
        EXPECT_NE(panel->controlForKey(CVViewOptionsPanel::columnKeyForIdentifier(identifier), panel->landscapeView()), nullptr)
            << identifier.toStdString();
    // The icon sizes follow the sliders while they are dragged.
    EXPECT_TRUE(panel->landscapeIconSizeSlider()->isContinuous());
    EXPECT_TRUE(panel->portraitIconSizeSlider()->isContinuous());
}

// The source tab shows the options of the list shown and the items tab those of the layout; a switch
// in the library window swaps the option view and resizes the window (top edge fixed) only while its tab
// is shown, and choosing a tab sizes the window to what that tab holds now.
TEST_F(ViewOptionsPanelTest, SwapsOptionViewsAndResizesKeepingTheTopEdge)
{
    Window* window = panel->window();
    panel->showWindow(nullptr);
    const double top = topEdge(window);
    const double fixedHeight = contentHeight(window) - panel->groupsView()->frame().height();
    EXPECT_EQ(panel->selectedView(), 0);
    EXPECT_EQ(panel->groupsView()->superview(), panel->sourceContentView());
    EXPECT_EQ(panel->sourceView()->superview(), panel->contentClipView());

    struct Step {
        const char* what;
        std::function<void()> act;
        View* sourceOption;
        View* itemsOption;
        View* shownPage;
        View* sizedFor;
    };
    const QList<Step> steps = {
        {"the tags list shown", [] { defaults().setInteger(1, CVViewOptionsPanel::CVVisibleSourceKey); },
         panel->tagsView(), panel->landscapeView(), panel->sourceView(), panel->tagsView()},
        {"the items tab chosen",
         [this] {
             panel->tabControl()->setSelectedSegment(1);
             panel->switchViews(panel->tabControl());
         },
         panel->tagsView(), panel->landscapeView(), panel->itemsView(), panel->landscapeView()},
        {"the groups list shown behind the items tab", [] { defaults().setInteger(0, CVViewOptionsPanel::CVVisibleSourceKey); },
         panel->groupsView(), panel->landscapeView(), panel->itemsView(), panel->landscapeView()},
        {"the thumbnails layout", [] { defaults().setInteger(1, CVViewOptionsPanel::CVPreviewOrientationKey); },
         panel->groupsView(), panel->portraitView(), panel->itemsView(), panel->portraitView()},
        {"the source tab again",
         [this] {
             panel->tabControl()->setSelectedSegment(0);
             panel->switchViews(panel->tabControl());
         },
         panel->groupsView(), panel->portraitView(), panel->sourceView(), panel->groupsView()},
        {"the list layout behind the source tab", [] { defaults().setInteger(0, CVViewOptionsPanel::CVPreviewOrientationKey); },
         panel->groupsView(), panel->landscapeView(), panel->sourceView(), panel->groupsView()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(step.sourceOption->superview(), panel->sourceContentView());
        EXPECT_EQ(step.itemsOption->superview(), panel->itemsContentView());
        EXPECT_EQ(step.shownPage->superview(), panel->contentClipView());
        EXPECT_EQ(panel->contentClipView()->subviews().size(), 1);
        EXPECT_EQ(panel->selectedView(), step.shownPage == panel->sourceView() ? 0 : 1);
        EXPECT_DOUBLE_EQ(contentHeight(window), fixedHeight + step.sizedFor->frame().height());
        EXPECT_DOUBLE_EQ(topEdge(window), top);
        // The option view sits at the top of its holder.
        View* holder = step.sizedFor->superview();
        EXPECT_DOUBLE_EQ(step.sizedFor->frame().y() + step.sizedFor->frame().height(), holder->bounds().height());
    }
    EXPECT_EQ(window->frameAutosaveName(), QStringLiteral("View Options"));
}

// Opened for the first time the window is centred across the screen; a later window opens where the last
// one was left.
TEST_F(ViewOptionsPanelTest, OpensCentredFirstThenWhereItWasLeft)
{
    const QRectF screen = QGuiApplication::primaryScreen()->availableGeometry();
    Window* window = panel->window();
    EXPECT_NEAR(window->frame().x() + window->frame().width() / 2, screen.x() + screen.width() / 2, 1.0);
    panel->showWindow(nullptr);
    window->setFrameOrigin(QPointF(40, 70));
    QCoreApplication::processEvents();
    const QRectF left = window->frame();
    panel.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    panel = std::make_unique<CVViewOptionsPanel>();
    EXPECT_EQ(panel->window()->frame(), left);
}
