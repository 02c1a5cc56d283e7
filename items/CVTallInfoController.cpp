/*
 * Arranges the info fields of the base class in a narrow column, a block of captioned rows above
 * three resizable panes, and binds them to an array controller or to one item. Views are built
 * first, then set up, then bound. The controller is also its split view's delegate: it limits the
 * dividers, adds grab areas and posts a notification after resizing. Panels bound to an array
 * controller listen for that notification and copy the divider positions, with a flag that keeps
 * them from posting in turn.
 */
#include "items/CVTallInfoController.h"

#include "items/CVInfoWidgetHost.h"
#include "items/CVTallInfoSectionView.h"
#include "items/CVWhereController.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ImageView.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/control/TokenField.h"
#include "platform/ui/splitview/SplitView.h"
#include "util/ui/CVRatingIndicator.h"
#include "util/ui/CVSourceHeaderView.h"

#include <QTextEdit>

using namespace platform;

namespace {

constexpr double PanelWidth = 220;
constexpr double PanelHeight = 600;
constexpr double FileViewHeight = 236;

// Makes a read-only label; text is the key handed to localizedString, not the finished wording.
// Right alignment ends the captions at 4 + 62 = 66, just before the fields at x = 70.
TextField* caption(const QString& text, const QRectF& frame)
{
    auto* field = new TextField(frame);
    field->setEditable(false);
    field->setSelectable(false);
    field->setBordered(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setAlignment(TextAlignment::Right);
    field->setTextColor(QColor(96, 96, 96));
    field->setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    field->setStringValue(localizedString(text));
    return field;
}

} // namespace

CVTallInfoController::CVTallInfoController(ArrayController* itemsArrayController) : CVInfoController(itemsArrayController)
{
    // The order matters: setupFields uses the sections and the split view through pointers that
    // buildView sets.
    buildView();
    setupFields();
    bindFieldsToArrayController();
    // The library window's panel takes the dividers the item tabs' panels move.
    NotificationCenter::defaultCenter().addObserver(
        this, CVTallInfoSplitViewDidResizeNotification, nullptr, [this](const Notification& notification) {
            // This panel posts the same notification itself, so its own split view has to be ruled
            // out.
            auto* other = dynamic_cast<SplitView*>(notification.object);
            if (other && other != m_infoSplitView && other->autosaveName() == CVTallInfoSplitViewIdentifier)
                followSplitView(other);
        });
}

CVTallInfoController::CVTallInfoController(CVItem* item) : CVInfoController(item)
{
    buildView();
    setupFields();
    bindFieldsToItem();
}

CVTallInfoController::~CVTallInfoController()
{
    // The observer's lambda captures this and the split view calls it as delegate, so both ties
    // are cut before the controller goes.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_infoSplitView)
        m_infoSplitView->setDelegate(nullptr);
}

void CVTallInfoController::buildView()
{
    auto* root = new CVInfoSectionView(QRectF(0, 0, PanelWidth, PanelHeight));
    root->setDrawsBackground(false);
    setInfoView(root);

    // Information: icon, name and extension beside it, then the captioned rows.
    m_fileView = new CVTallInfoSectionView(QRectF(0, 0, PanelWidth, FileViewHeight));
    m_fileView->setAutoresizingMask(View::WidthSizable);
    root->addSubview(m_fileView);
    const double top = CVTallInfoSectionView::HeaderHeight + 8;
    iconView()->setFrame(QRectF(8, top, 48, 48));
    nameField()->setFrame(QRectF(62, top, PanelWidth - 70, 18));
    nameField()->setAutoresizingMask(View::WidthSizable);
    extensionCheckbox()->setFrame(QRectF(62, top + 22, PanelWidth - 70, 18));
    for (View* view : std::initializer_list<View*>{iconView(), nameField(), extensionCheckbox()})
        m_fileView->addSubview(view);
    struct Row {
        const char* caption;
        View* field;
    };
    const Row rows[] = {{"Label:", labelPopup()},     {"Kind:", kindField()},         {"Created:", createdField()},
                        {"Modified:", modifiedField()}, {"Imported:", importedField()}, {"Size:", sizeField()},
                        {"Rating:", ratingIndicator()}};
    // The rows start at 28 + 56 = 84. The label row takes 24 and the others 20 each, so the rating
    // row starts at 208 and ends at 228, inside the section's 236; a further row needs a larger
    // FileViewHeight.
    double y = top + 56;
    for (const Row& row : rows) {
        m_fileView->addSubview(caption(QString::fromLatin1(row.caption), QRectF(4, y + 1, 62, 16)));
        const double height = row.field == labelPopup() ? 20 : row.field == ratingIndicator() ? 13 : 16;
        row.field->setFrame(QRectF(70, y + (row.field == ratingIndicator() ? 3 : 0), PanelWidth - 78, height));
        if (row.field != ratingIndicator())
            row.field->setAutoresizingMask(View::WidthSizable);
        // The rating keeps a fixed width of 65, unlike the other fields, which widen with the
        // column.
        if (row.field == ratingIndicator())
            row.field->setFrame(QRectF(70, y + 3, 65, 13));
        m_fileView->addSubview(row.field);
        y += row.field == labelPopup() ? 24 : 20;
    }

    // Comments, Tags and Where share the rest in a split view.
    m_infoSplitView = new SplitView;
    m_infoSplitView->setVertical(false);
    m_infoSplitView->setDividerThickness(1);
    // The observer in another panel recognises this split view by its name, so both kinds of panel
    // must share it.
    m_infoSplitView->setAutosaveName(CVTallInfoSplitViewIdentifier);
    auto* splitHost = new CVInfoWidgetHost(QRectF(0, FileViewHeight, PanelWidth, PanelHeight - FileViewHeight), m_infoSplitView);
    splitHost->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    root->addSubview(splitHost);
    const double paneHeight = (PanelHeight - FileViewHeight) / 3;
    auto section = [&](CVTallInfoSectionView** into) {
        *into = new CVTallInfoSectionView(QRectF(0, 0, PanelWidth, paneHeight));
        m_infoSplitView->addSubview(*into);
    };
    // The order fixes the indices: divider 0 lies between Comments and Tags, divider 1 between
    // Tags and Where, and additionalEffectiveRectOfDividerAtIndex relies on that.
    section(&m_commentsView);
    section(&m_tagsView);
    section(&m_whereView);
}

void CVTallInfoController::setupFields()
{
    CVInfoController::setupFields();
    // An empty vertically or an alignment of 0 leaves the header's own setting alone.
    struct Header {
        CVTallInfoSectionView* section;
        const char* title;
        bool draggable;
        std::optional<bool> vertically;
        unsigned alignment;
    };
    for (const Header& each : {Header{m_fileView, "Information", true, true, 0}, Header{m_commentsView, "Comments", false, {}, 0},
                               Header{m_tagsView, "Tags", true, false, 1}, Header{m_whereView, "Where", true, false, 1}}) {
        CVSourceHeaderView* header = each.section->headerView();
        header->setTitle(localizedString(QString::fromLatin1(each.title)));
        header->setIsDraggable(each.draggable);
        if (each.vertically)
            header->setDragVertically(*each.vertically);
        if (each.alignment)
            header->setDragViewAlignment(each.alignment);
    }
    m_commentsView->headerView()->setDrawTopBorder(true);

    // Each section's content fills it below its header and follows its size.
    auto fill = [](CVTallInfoSectionView* section, View* content) {
        content->setFrame(section->contentRect());
        content->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
        section->addSubview(content);
    };
    // Tab moves the focus on instead of typing a tab into the comments.
    commentsText()->setTabChangesFocus(true);
    fill(m_commentsView, new CVInfoWidgetHost(m_commentsView->contentRect(), commentsText()));
    fill(m_tagsView, tagsField());
    fill(m_whereView, whereController()->view());
    // Set only now, so that adding the panes in buildView caused no calls to this delegate.
    m_infoSplitView->setDelegate(this);
    m_infoSplitView->adjustSubviews();
}

View* CVTallInfoController::resizeView() const
{
    return m_fileView && m_fileView->headerView() ? m_fileView->headerView()->dragView() : nullptr;
}

double CVTallInfoController::constrainMinCoordinate(SplitView* splitView, double proposedMinimum, int dividerIndex)
{
    // The pane above the divider sets the limit: if it starts at 122, the minimum is 122 + 50 =
    // 172, unless the proposed one is larger.
    return std::max(proposedMinimum, splitView->frameOfSubview(dividerIndex).y() + MinimumPaneHeight);
}

double CVTallInfoController::constrainMaxCoordinate(SplitView* splitView, double, int dividerIndex)
{
    // The limit counts back from the bottom of the pane below the divider: one at 122 with height
    // 121 gives 122 + 121 - 50 = 193. The proposed maximum is not used.
    if (dividerIndex + 1 < splitView->subviews().size()) {
        const QRectF next = splitView->frameOfSubview(dividerIndex + 1);
        return next.y() + next.height() - MinimumPaneHeight;
    }
    return splitView->height() - MinimumPaneHeight;
}

QRectF CVTallInfoController::additionalEffectiveRectOfDividerAtIndex(SplitView* splitView, int dividerIndex)
{
    CVTallInfoSectionView* section = dividerIndex == 0 ? m_tagsView : dividerIndex == 1 ? m_whereView : nullptr;
    QWidget* grip = section && section->headerView() ? section->headerView()->dragView() : nullptr;
    if (!grip || grip->isHidden())
        return QRectF();
    // mapTo needs splitView to be an ancestor of the grip; the result is in the split view's
    // coordinates.
    return QRectF(grip->mapTo(splitView, QPoint(0, 0)), QSizeF(grip->size()));
}

void CVTallInfoController::splitViewDidResizeSubviews(SplitView* splitView)
{
    // Positions taken over by followSplitView are not announced again, or panels that follow each
    // other could keep answering.
    if (m_following)
        return;
    NotificationCenter::defaultCenter().postNotificationName(CVTallInfoSplitViewDidResizeNotification, splitView);
}

void CVTallInfoController::followSplitView(SplitView* other)
{
    m_following = true;
    // Index by index, the divider after each pane goes where the other panel has it.
    const int dividers = int(std::min(other->subviews().size(), m_infoSplitView->subviews().size())) - 1;
    // Three panes on both sides give two dividers. A pane at y = 0 with height 150 puts divider 0
    // at 150: positions are copied as they are, not scaled to this panel's height.
    for (int divider = 0; divider < dividers; ++divider) {
        const QRectF pane = other->frameOfSubview(divider);
        m_infoSplitView->setPosition(pane.y() + pane.height(), divider);
    }
    m_following = false;
}
