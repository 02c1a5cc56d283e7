/*
 * Builds the items pane in two forms and switches between them: landscape, with a list above the
 * preview, and portrait, with thumbnails beside it. buildLayouts makes both once, and the switch
 * methods then place one at a time in the pane while the other waits in a detached owner. The
 * preview is a single view that moves between the two. Each layout has its own items controller;
 * the stored orientation decides which is filled, from the selected groups or from the search
 * results, and observers pass the active controller's changes on to the preview. Pane frames count
 * y upwards, so plain widgets need their geometry flipped.
 */
#include "shell/CVLibraryItemsController.h"

#include "items/CVItemsArrayController.h"
#include "items/CVLandscapeView.h"
#include "items/CVListArrayController.h"
#include "items/CVPortraitView.h"
#include "items/CVTallInfoContainerView.h"
#include "items/CVTallInfoController.h"
#include "items/CVThumbnailsArrayController.h"
#include "items/CVThumbnailsTableHeaderView.h"
#include "items/CVThumbnailsTableView.h"
#include "items/CVWideInfoController.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/control/ImageView.h"
#include "platform/ui/splitview/SplitView.h"
#include "platform/ui/splitview/SplitViewDelegate.h"
#include "search/CVSearchBarController.h"
#include "shell/CVStandInLog.h"
#include "util/ui/CVSolidColorView.h"
#include "util/ui/CVTabItem.h"

#include <algorithm>
#include <functional>

using namespace platform;

namespace {

// A view that lays its children out by a function whenever its size changes.
class LayingOutView : public CVSolidColorView {
public:
    // The layout may be empty at first. A function that captures the view itself can only be given
    // through setLayout, once the view exists.
    LayingOutView(const QRectF& frame, std::function<void()> layout) : CVSolidColorView(frame), m_layout(std::move(layout)) {}
    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override
    {
        // The base class goes first, so the layout function has the last word on the children's
        // frames.
        CVSolidColorView::resizeSubviewsWithOldSize(oldSize);
        if (m_layout)
            m_layout();
    }
    // Setting a layout does not run it; it takes effect at the next change of size.
    void setLayout(std::function<void()> layout) { m_layout = std::move(layout); }

private:
    // Called without arguments, so whatever it captures by pointer has to live as long as the view
    // can be resized.
    std::function<void()> m_layout;
};

// A widget counts as containing itself, which isAncestorOf alone would deny. A null on either side
// gives false.
bool contains(QWidget* ancestor, QWidget* widget)
{
    return ancestor && widget && (ancestor == widget || ancestor->isAncestorOf(widget));
}

} // namespace

// The delegate of the two split views: their limits, what may collapse, and their layout on a resize.
class CVLibraryItemsController::LayoutSide : public SplitViewDelegate {
public:
    explicit LayoutSide(CVLibraryItemsController* pane) : m_pane(pane) {}

    // The null check comes first, so a null argument cannot match a member that is itself null.
    bool isLandscape(SplitView* splitView) const { return splitView && splitView == m_pane->m_landscapeSplitView; }
    bool isPortrait(SplitView* splitView) const { return splitView && splitView == m_pane->m_portraitSplitView; }

    // Keeps the first subview from getting too small. The proposed limit is only ever raised, and
    // only for divider 0, the one divider between the two subviews of each layout.
    double constrainMinCoordinate(SplitView* splitView, double proposedMinimum, int dividerIndex) override
    {
        if (dividerIndex != 0)
            return proposedMinimum;
        if (isLandscape(splitView))
            return std::max(proposedMinimum, CVMinListHeight);
        if (isPortrait(splitView))
            return std::max(proposedMinimum, CVMinThumbnailsListWidth);
        return proposedMinimum;
    }
    // Keeps room for the preview's side by lowering the upper limit. With a split view 600 high
    // and a least preview height of 100, a proposed 580 becomes 500, while a proposed 450 stays.
    double constrainMaxCoordinate(SplitView* splitView, double proposedMaximum, int dividerIndex) override
    {
        if (dividerIndex != 0)
            return proposedMaximum;
        if (isLandscape(splitView))
            return std::min(proposedMaximum, splitView->height() - CVMinLandscapePreviewHeight);
        if (isPortrait(splitView))
            return std::min(proposedMaximum, splitView->width() - CVMinPortraitPreviewWidth);
        return proposedMaximum;
    }
    // Only the preview side of the list may collapse, by a drag or a double-click on the divider.
    bool canCollapseSubview(SplitView* splitView, QWidget* subview) override
    {
        // Decided by exclusion: in landscape, the subview that holds the list is refused and the
        // other one is allowed. In portrait neither side may collapse.
        return isLandscape(splitView) && !contains(subview, m_pane->m_listTable);
    }
    bool shouldCollapseSubviewForDoubleClickOnDivider(SplitView* splitView, QWidget* subview, int) override
    {
        // Asks where the preview is at this moment, so the answer is false while the preview sits
        // in the portrait container.
        return isLandscape(splitView) && contains(subview, m_pane->m_previewView);
    }
    // A resize goes to the second subview: the preview's side.
    bool shouldAdjustSizeOfSubview(SplitView* splitView, QWidget* subview) override
    {
        if (!isLandscape(splitView) && !isPortrait(splitView))
            return false;
        // Index 1 is the preview's side because buildLayouts adds the list or the thumbnails
        // first. Changing that order would turn the resizing round.
        return splitView->indexOfSubview(subview) == 1;
    }
    // The thumbnails header's grabber also moves the portrait divider.
    QRectF additionalEffectiveRectOfDividerAtIndex(SplitView* splitView, int) override
    {
        // An empty rectangle means that the divider gets no extra area to be dragged by.
        if (!isPortrait(splitView) || !m_pane->m_thumbnailsArrayController)
            return {};
        QWidget* grabber = m_pane->m_thumbnailsArrayController->headerDragView();
        // mapTo below needs the grabber to be a descendant of the split view, so this check has to
        // come before it.
        if (!grabber || !splitView->isAncestorOf(grabber) || grabber->isHidden())
            return {};
        // The rectangle is in the split view's own widget coordinates, counted from its top left
        // corner, and not in the upward frames used for the pane.
        return QRectF(QRect(grabber->mapTo(splitView, QPoint(0, 0)), grabber->size()));
    }
    // Tells the split view that this delegate lays out the subviews itself, through
    // resizeSubviewsWithOldSize.
    bool implementsResizeSubviews() const override { return true; }
    void resizeSubviewsWithOldSize(SplitView* splitView, const QSizeF&) override { layoutSplitView(splitView); }

    // Runs on each resize the split view hands over, and is also called directly by
    // switchToPortraitOrientation once the thumbnails layout is in the pane.
    void layoutSplitView(SplitView* splitView)
    {
        // A split view that is neither of the two gets the standard adjustment, and a null one is
        // ignored.
        if (!isLandscape(splitView) && !isPortrait(splitView)) {
            if (splitView)
                splitView->adjustSubviews();
            return;
        }
        // The first subview keeps its size (or the list takes all while the preview is collapsed).
        splitView->adjustSubviews();
        // Off screen the split view has not its real size yet: a divider moved now would be saved too.
        if (!isPortrait(splitView) || splitView->subviews().size() != 2 || !splitView->isVisible())
            return;
        // The preview keeps its least width; the thumbnails give way.
        const double second = splitView->frameOfSubview(1).width();
        // With a width of 800, a divider of 1 and a least preview width of 300, a preview of 250
        // moves the divider to 800 - (1 + 300) = 499, which leaves exactly 300 on its right.
        if (second < CVMinPortraitPreviewWidth)
            splitView->setPosition(splitView->width() - (splitView->dividerThickness() + CVMinPortraitPreviewWidth), 0);
    }

private:
    // Not owned. The pane holds this object through m_layoutSide.
    CVLibraryItemsController* m_pane;
};

// The order matters throughout: the delegate exists before the split views that use it, the tables
// before the controllers that awake with them, and the controllers before the info panels and
// observers built on them. The layout roots belong to local unique pointers until the end, while
// the members only refer to them.
void CVLibraryItemsController::buildLayouts(const QRectF& frame)
{
    m_layoutSide = std::make_unique<LayoutSide>(this);
    const double width = frame.width();
    const double height = frame.height();
    // Starts without a layout function; the real one is set at the end, so that a resize during
    // the building cannot reach layoutItemsPaneView with half the members missing.
    auto* pane = new LayingOutView(frame, {});
    pane->setBackgroundColor(Qt::white);
    m_itemsPaneView = pane;

    // Landscape: the list above the preview, the tall info panel at the side.
    auto landscape = std::make_unique<CVLandscapeView>(QRectF(0, 0, width, height));
    m_landscapeView = landscape.get();
    auto* listAndPreview = new LayingOutView(QRectF(0, 0, width, height), {});
    m_landscapeSplitView = new SplitView(listAndPreview);
    // The split view is an ordinary child widget here, so it has to be stretched over its parent
    // by hand whenever the parent's size changes.
    listAndPreview->setLayout([split = m_landscapeSplitView, listAndPreview] {
        if (split)
            split->setGeometry(listAndPreview->rect());
    });
    m_landscapeSplitView->setVertical(false);
    m_landscapeSplitView->setGeometry(0, 0, int(width), int(height));
    m_listTable = new CVItemsTableView;
    m_listTable->setGeometry(0, 0, int(width), 240);
    m_landscapePreviewContainer = new View(QRectF(0, 0, width, 160));
    // The order of adding fixes the indexes: the list is 0 and the preview 1, which the delegate's
    // resize rule relies on.
    m_landscapeSplitView->addSubview(m_listTable);
    m_landscapeSplitView->addSubview(m_landscapePreviewContainer);
    // Dragged below half this, the preview collapses.
    m_landscapeSplitView->setMinimumSizeOfSubview(m_landscapePreviewContainer, 60);
    m_landscapeSplitView->setDelegate(m_layoutSide.get());
    // Matches the height of 240 given to the list above.
    m_landscapeSplitView->setPosition(240, 0);
    m_tallInfoContainer = new CVTallInfoContainerView(QRectF(0, 0, CVLandscapeView::storedTallInfoWidth(), height));
    m_landscapeView->setListAndPreviewView(listAndPreview);
    m_landscapeView->setTallInfoView(m_tallInfoContainer);

    // Portrait: the thumbnails (their sort header above the table) beside the portrait view, which holds
    // the preview above the wide info panel.
    auto portrait = std::make_unique<SplitView>();
    m_portraitSplitView = portrait.get();
    m_portraitSplitView->setVertical(true);
    m_portraitSplitView->setDividerThickness(1.0);
    m_portraitSplitView->setGeometry(0, 0, int(width), int(height));
    auto* thumbnailsSide = new LayingOutView(QRectF(0, 0, CVDefaultThumbnailsListWidth, height), {});
    m_thumbnailsSide = thumbnailsSide;
    // Frames count upwards, so height - 22 puts the header at the top: in a side 600 high it
    // covers y 578 to 600.
    m_thumbnailsHeader = new CVThumbnailsTableHeaderView(QRectF(0, height - 22, CVDefaultThumbnailsListWidth, 22));
    m_thumbnailsTable = new CVThumbnailsTableView;
    thumbnailsSide->addSubview(m_thumbnailsHeader);
    // The table is placed as a plain widget with setParent and setGeometry, so its y counts down
    // from the top, unlike the header's.
    m_thumbnailsTable->setParent(thumbnailsSide);
    // Two ways of counting y meet here. With a height of 500 and a header of 22, the header's
    // frame starts at y 478 counted from the bottom, and the table's geometry starts at 22 counted
    // from the top, with a height of 478. A side lower than its header gives the table a height of
    // 0, not a negative one.
    thumbnailsSide->setLayout([this, thumbnailsSide] {
        const QRectF all = thumbnailsSide->bounds();
        const double header = m_thumbnailsHeader ? m_thumbnailsHeader->frame().height() : 0;
        if (m_thumbnailsHeader)
            m_thumbnailsHeader->setFrame(QRectF(all.x(), all.y() + all.height() - header, all.width(), header));
        if (m_thumbnailsTable)
            m_thumbnailsTable->setGeometry(0, int(header), int(all.width()), std::max(0, int(all.height() - header)));
    });
    // The 1 taken off is the thickness of the divider set above.
    m_portraitView = new CVPortraitView(QRectF(0, 0, width - CVDefaultThumbnailsListWidth - 1, height));
    m_portraitPreviewContainer = new View(QRectF(0, 0, width - CVDefaultThumbnailsListWidth - 1, height));
    m_portraitSplitView->addSubview(thumbnailsSide);
    m_portraitSplitView->addSubview(m_portraitView);
    m_portraitSplitView->setDelegate(m_layoutSide.get());

    // The two items controllers; the list's is the active one until a layout is shown.
    m_listArrayController = std::make_unique<CVListArrayController>();
    m_listArrayController->setItemsPane(this);
    m_thumbnailsArrayController = std::make_unique<CVThumbnailsArrayController>();
    m_thumbnailsArrayController->setItemsPane(this);
    installDragAndDrop();
    m_listArrayController->awakeFromNib(m_listTable);
    m_thumbnailsArrayController->awakeFromNib(m_thumbnailsTable, m_thumbnailsHeader);
    // Set before the observers and the first listSelectionDidChange, as the observers react only
    // to the controller held here.
    m_itemsArrayController = m_listArrayController.get();

    // The info panels, each over its layout's items controller.
    m_tallInfoController = std::make_unique<CVTallInfoController>(m_listArrayController.get());
    m_wideInfoController = std::make_unique<CVWideInfoController>(m_thumbnailsArrayController.get());
    m_landscapeView->setTallInfoDragView(m_tallInfoController->resizeView());
    m_infoController = m_tallInfoController.get();
    // Puts the content into its container at full size and lets it grow with it. A missing
    // container or content is passed over.
    const auto fill = [](View* container, View* content) {
        if (!container || !content)
            return;
        container->addSubview(content);
        content->setFrame(container->bounds());
        content->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    };
    fill(m_tallInfoContainer, m_tallInfoController->infoView());
    // The strip is as high as the wide panel is made.
    View* wideInfo = m_wideInfoController->infoView();
    // Without an info view to measure, the strip is made 120 high.
    const double wideHeight = wideInfo ? wideInfo->frame().height() : 120.0;
    m_wideInfoContainer = new View(QRectF(0, 0, m_portraitView->frame().width(), wideHeight));
    fill(m_wideInfoContainer, wideInfo);
    m_portraitView->setContentView(m_portraitPreviewContainer);
    m_portraitView->setWideInfoView(m_wideInfoContainer);

    // The one preview, in the landscape container to begin with.
    m_previewView = new CVPreviewView(m_landscapePreviewContainer->bounds());
    m_previewView->setDelegate(this);
    m_previewView->awakeFromNib();
    movePreviewInto(m_landscapePreviewContainer);

    // The preview follows the selection of the active items controller.
    const auto follow = [this](CVItemsArrayController* controller, const QString& key) {
        return std::make_unique<FunctionObserver>(controller, key, ObservingOptions(),
                                                  [this, controller](const QString&, Object*, const KeyValueChange& change) {
                                                      // A rearrangement may put another item where the selection was.
                                                      if (!change.isPrior && controller == m_itemsArrayController)
                                                          listSelectionDidChange();
                                                  });
    };
    m_listSelectionObserver = follow(m_listArrayController.get(), QStringLiteral("selectionIndexes"));
    m_listArrangedObserver = follow(m_listArrayController.get(), QStringLiteral("arrangedObjects"));
    m_thumbnailsSelectionObserver = follow(m_thumbnailsArrayController.get(), QStringLiteral("selectionIndexes"));
    m_thumbnailsArrangedObserver = follow(m_thumbnailsArrayController.get(), QStringLiteral("arrangedObjects"));
    // Brings the preview in line with the starting state, before any observed change.
    listSelectionDidChange();

    // Neither layout is shown yet: the window chooses one right after.
    m_detachedLandscapeView = std::move(landscape);
    // From here on the detached pointers own the two roots; a switch method releases one when it
    // gives that root to the pane.
    m_detachedPortraitSplitView = std::move(portrait);
    // The first resize after this line already runs the full layout of search bar and root.
    pane->setLayout([this] { layoutItemsPaneView(); });
    observeLayoutSettings();
}

// Watches two stored settings, so that a change made anywhere in the application reaches this
// pane. The observers capture this and are held as members.
void CVLibraryItemsController::observeLayoutSettings()
{
    UserDefaultsController& controller = UserDefaultsController::sharedUserDefaultsController();
    m_orientationObserver = std::make_unique<FunctionObserver>(
        &controller, UserDefaultsController::keyPathForKey(PreviewOrientationKey), ObservingOptions(),
        [this](const QString&, Object*, const KeyValueChange& change) {
            // A stored value other than PortraitOrientation is taken as landscape, so an unset or
            // odd setting still gives a layout.
            if (!change.isPrior)
                switchToPreviewOrientation(
                    UserDefaults::standardUserDefaults().integerForKey(PreviewOrientationKey) == PortraitOrientation
                        ? PortraitOrientation
                        : LandscapeOrientation);
        });
    m_tallInfoWidthObserver = std::make_unique<FunctionObserver>(
        &controller, UserDefaultsController::keyPathForKey(CVLandscapeView::CVTallInfoWidthKey), ObservingOptions(),
        [this](const QString&, Object*, const KeyValueChange& change) {
            // A new panel width only asks the tab view to redraw; nothing is laid out here.
            if (!change.isPrior && m_tabView)
                m_tabView->setNeedsDisplay();
        });
}

CVLandscapeView* CVLibraryItemsController::landscapeView() const { return m_landscapeView; }
CVPortraitView* CVLibraryItemsController::portraitView() const { return m_portraitView; }
CVThumbnailsTableView* CVLibraryItemsController::thumbnailsTableView() const { return m_thumbnailsTable; }
CVThumbnailsTableHeaderView* CVLibraryItemsController::thumbnailsHeaderView() const { return m_thumbnailsHeader; }

// -- Frames in the items pane view, which counts y upwards from its bottom edge.

QRectF CVLibraryItemsController::frameInItemsPane(QWidget* widget) const
{
    if (!widget || !m_itemsPaneView)
        return {};
    // A View already reports its frame counted from the bottom, so it is returned as it is.
    if (auto* view = qobject_cast<View*>(widget))
        return view->frame();
    // A plain widget's y is turned round: in a pane 600 high, a widget at y 0 and 24 high has the
    // frame y 600 - 0 - 24 = 576.
    const QRect geometry = widget->geometry();
    return QRectF(geometry.x(), m_itemsPaneView->height() - geometry.y() - geometry.height(), geometry.width(), geometry.height());
}

// The way back from frameInItemsPane, by the same subtraction: a frame at y 576 and 24 high in a
// pane of 600 gives the geometry y 0. The result is rounded to whole pixels.
QRect CVLibraryItemsController::geometryForItemsPaneFrame(const QRectF& frame) const
{
    const double height = m_itemsPaneView ? m_itemsPaneView->height() : 0;
    return QRectF(frame.x(), height - frame.y() - frame.height(), frame.width(), frame.height()).toRect();
}

void CVLibraryItemsController::setFrameInItemsPane(QWidget* widget, const QRectF& frame) const
{
    if (!widget)
        return;
    // The only place that has to know which kind of widget it moves; callers hand over upward
    // frames for both kinds.
    if (auto* view = qobject_cast<View*>(widget))
        view->setFrame(frame);
    else
        widget->setGeometry(geometryForItemsPaneFrame(frame));
}

// At least 24, which also covers a view with no size hint, for which Qt reports -1. Without a bar
// the height is 0, so the layout takes the whole pane.
double CVLibraryItemsController::searchBarHeight() const
{
    return m_searchBarView ? std::max(m_searchBarView->sizeHint().height(), 24) : 0.0;
}

// Shown means placed in the pane, whether or not the window is on screen. The switch methods rely
// on this to tell which root the pane owns.
bool CVLibraryItemsController::isLandscapeShown() const
{
    return m_landscapeView && m_itemsPaneView && m_landscapeView->superview() == m_itemsPaneView;
}

bool CVLibraryItemsController::isPortraitShown() const
{
    // The split view is asked for its parent widget and not for a superview, since placeLayoutRoot
    // treats it as a plain widget.
    return m_portraitSplitView && m_itemsPaneView && m_portraitSplitView->parentWidget() == m_itemsPaneView;
}

void CVLibraryItemsController::layoutItemsPaneView()
{
    // While the bar is sliding, the animation sets the frames; a layout in between would make them
    // jump to their end.
    if (!m_itemsPaneView || m_searchBarAnimating)
        return;
    const QRectF bounds = m_itemsPaneView->bounds();
    // This is the bar's lower edge, and the root fills what lies below it. In a pane 600 high with
    // a bar of 24, a shown bar gives 576 for both; a hidden one stays at 600, outside the pane,
    // and the root gets all 600.
    double barY = bounds.y() + bounds.height();
    if (m_searchBarView) {
        const double barHeight = searchBarHeight();
        if (m_searchBarShown)
            barY -= barHeight;
        setFrameInItemsPane(m_searchBarView, QRectF(bounds.x(), barY, bounds.width(), barHeight));
    }
    // Before the first switch neither layout is placed, and then just the bar is positioned.
    QWidget* root = isLandscapeShown() ? static_cast<QWidget*>(m_landscapeView.data())
                                       : isPortraitShown() ? static_cast<QWidget*>(m_portraitSplitView.data()) : nullptr;
    if (root)
        setFrameInItemsPane(root, QRectF(bounds.x(), bounds.y(), bounds.width(), std::max(0.0, barY - bounds.y())));
}

// Makes the pane the parent of a layout's root and sizes it at once, without waiting for the next
// resize. Callers release the detached pointer first, so that the root has a single owner.
void CVLibraryItemsController::placeLayoutRoot(QWidget* root)
{
    if (!root || !m_itemsPaneView)
        return;
    if (auto* view = qobject_cast<View*>(root))
        m_itemsPaneView->addSubview(view);
    else
        root->setParent(m_itemsPaneView);
    // The bar stays above the layout.
    if (m_searchBarView)
        m_searchBarView->raise();
    const QRectF bounds = m_itemsPaneView->bounds();
    // Read from the bar's actual frame: a hidden bar lies at the top edge, which gives the root
    // the full height.
    const double barY = m_searchBarView ? frameInItemsPane(m_searchBarView).y() : bounds.y() + bounds.height();
    setFrameInItemsPane(root, QRectF(bounds.x(), bounds.y(), bounds.width(), std::max(0.0, barY - bounds.y())));
    // Qt hides a widget when its parent changes, so it has to be shown again.
    root->show();
}

void CVLibraryItemsController::movePreviewInto(View* container)
{
    // A preview that is already in the container is left alone, with no needless removal and
    // adding.
    if (!m_previewView || !container || m_previewView->superview() == container)
        return;
    if (m_previewView->superview())
        m_previewView->removeFromSuperview();
    container->addSubview(m_previewView);
    // The new container may differ in size from the old one, so the frame is set now and the mask
    // keeps it filled later.
    m_previewView->setFrame(container->bounds());
    m_previewView->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    m_previewView->show();
}

void CVLibraryItemsController::setItemsArrayController(CVItemsArrayController* controller)
{
    if (controller == m_itemsArrayController)
        return;
    // Stored before the call below, so that the selection is read from the new controller.
    m_itemsArrayController = controller;
    listSelectionDidChange();
}

CVItemsArrayController* CVLibraryItemsController::controllerForStoredOrientation() const
{
    // The stored setting decides, as the layout follows it.
    if (UserDefaults::standardUserDefaults().integerForKey(PreviewOrientationKey) == PortraitOrientation)
        return m_thumbnailsArrayController.get();
    return m_listArrayController.get();
}

// For anything but the list's controller, null included, the answer is the list's controller.
CVItemsArrayController* CVLibraryItemsController::otherItemsArrayController(CVItemsArrayController* controller) const
{
    if (controller == m_listArrayController.get())
        return m_thumbnailsArrayController.get();
    return m_listArrayController.get();
}

// -- Binding

void CVLibraryItemsController::bindItemsArrayControllersToSource()
{
    // Lets groupItemsDidChange refill the content again, which unbindItemsArrayControllers had
    // stopped.
    m_bound = true;
    m_showingSearchResults = false;
    // Goes by the stored setting and not by m_itemsArrayController, which may still be the old one
    // until the layout has switched.
    CVItemsArrayController* active = controllerForStoredOrientation();
    if (!active)
        return;
    // Several groups show each of their items once.
    active->setContent(QVariant(CVItemsArrayController::itemsOfGroups(selectedGroups())));
    // The controller out of use holds no items. The check for an empty list avoids setting an
    // empty content over an empty one.
    if (CVItemsArrayController* other = otherItemsArrayController(active); other && !other->contentList().isEmpty())
        other->setContent(QVariant(QVariantList()));
    updateGroupTabTitle();
}

// The same filling as from the groups, but with the kept search results, so it can be repeated
// after a change of orientation. The group tab's title is left as it is.
void CVLibraryItemsController::bindItemsArrayControllersToSearch()
{
    m_bound = true;
    m_showingSearchResults = true;
    CVItemsArrayController* active = controllerForStoredOrientation();
    if (!active)
        return;
    QVariantList found;
    found.reserve(m_searchResults.size());
    for (CVItem* item : m_searchResults)
        found.append(fromObject(item));
    active->setContent(QVariant(found));
    if (CVItemsArrayController* other = otherItemsArrayController(active); other && !other->contentList().isEmpty())
        other->setContent(QVariant(QVariantList()));
}

void CVLibraryItemsController::unbindItemsArrayControllers()
{
    // Cleared first, so that group notices arriving during the bulk change do not fill the items
    // again.
    m_bound = false;
    // Nothing of the content is touched while the library changes in bulk.
    if (m_itemsArrayController)
        m_itemsArrayController->setContent(QVariant(QVariantList()));
}

void CVLibraryItemsController::bindItemsArrayControllers()
{
    // The search bar's position picks the source, and the bind method called then updates
    // m_showingSearchResults to match.
    if (searchBarVisible())
        bindItemsArrayControllersToSearch();
    else
        bindItemsArrayControllersToSource();
}

// The items are gathered afresh from all selected groups, so the group passed in is not looked at.
void CVLibraryItemsController::groupItemsDidChange(CVGroup*)
{
    // One notification stands for every group changed in a pass of the event loop, so it may name
    // another group than a selected one that changed too.
    // The search's results change through the search, not through the groups.
    if (m_bound && !m_showingSearchResults && !selectedGroups().isEmpty())
        bindItemsArrayControllersToSource();
}

void CVLibraryItemsController::updateGroupTabTitle()
{
    CVTabItem* tab = m_tabView ? m_tabView->tabItemWithIdentifier(CVGroupTabIdentifier) : nullptr;
    if (!tab)
        return;
    // No group, or a single one without a name, gives the same placeholder title; two or more
    // share one general title, and just a single named group shows its own name.
    const QList<CVGroup*> groups = selectedGroups();
    QString title;
    if (groups.isEmpty())
        title = localizedString("No Tag Selected");
    else if (groups.size() > 1)
        title = localizedString("Selected Tags");
    else
        title = groups.first()->name().isEmpty() ? localizedString("No Tag Selected") : groups.first()->name();
    // Set only when it differs, which spares the tab a needless change on each rebind.
    if (tab->title() != title)
        tab->setTitle(title);
}

void CVLibraryItemsController::showSearchResults(const QList<CVItem*>& items)
{
    // Kept as plain pointers so that a later bind, after a switch of orientation for instance, can
    // show them again.
    m_searchResults = items;
    bindItemsArrayControllersToSearch();
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showSearchResults %1").arg(items.size()));
}

void CVLibraryItemsController::endSearch()
{
    // Worked out before the steps below, as they reset both values it looks at.
    const bool searched = m_showingSearchResults || !m_searchResults.isEmpty();
    m_searchResults.clear();
    // hideSearchBar goes back to the groups by itself. The other branch covers results that were
    // shown while the bar was out of sight.
    if (searchBarVisible())
        hideSearchBar();
    else if (m_showingSearchResults)
        bindItemsArrayControllersToSource();
    if (searched)
        CVStandInLog::record(QStringLiteral("CVLibraryItemsController endSearch"));
}

// -- Layouts

void CVLibraryItemsController::switchPreviewOrientation(QObject*)
{
    switchToPreviewOrientation(int(UserDefaults::standardUserDefaults().integerForKey(PreviewOrientationKey)));
}

void CVLibraryItemsController::switchToPreviewOrientation(int orientation)
{
    // Taken before the switch, since binding empties the controller of the layout that goes away.
    const QVariantList selection = m_itemsArrayController ? m_itemsArrayController->selectedObjects() : QVariantList();
    if (orientation == PortraitOrientation)
        switchToPortraitOrientation(nullptr);
    else if (orientation == LandscapeOrientation)
        switchToLandscapeOrientation(nullptr);
    // The new controller needs its content before the selection can be restored: an item chosen in
    // the list is first loaded into the thumbnails and then selected there.
    bindItemsArrayControllers();
    if (!selection.isEmpty() && m_itemsArrayController)
        m_itemsArrayController->setSelectedObjects(selection);
    // Posted even when the layout was already the right one, so receivers should not take it as
    // proof of a change.
    NotificationCenter::defaultCenter().postNotificationName(CVPreviewOrientationDidChangeNotification, this);
}

void CVLibraryItemsController::switchToLandscapeOrientation(QObject*)
{
    if (!m_itemsPaneView || isLandscapeShown())
        return;
    // Edits under way are committed while their panel is still the current one.
    if (m_infoController)
        m_infoController->commitEditing();
    m_infoController = m_tallInfoController.get();
    setItemsArrayController(m_listArrayController.get());
    // The visibility setting is shared by both layouts, so the panel coming in takes the state
    // last chosen in either.
    if (UserDefaults::standardUserDefaults().boolForKey(InfoViewVisibleKey))
        m_landscapeView->expandTallInfo();
    else
        m_landscapeView->collapseTallInfo();
    if (isPortraitShown()) {
        // The name is removed before the view leaves the pane, so that divider moves made while it
        // is detached are not saved under it.
        m_portraitSplitView->setAutosaveName(QString());
        m_portraitSplitView->setParent(nullptr);
        // The pane gave up the split view on the line before; now the detached pointer is its
        // owner. Without that step, both would delete it.
        m_detachedPortraitSplitView.reset(m_portraitSplitView);
    }
    movePreviewInto(m_landscapePreviewContainer);
    // Only gives up ownership; the next line hands the view to the pane. The early return at the
    // top makes sure that the view was detached.
    m_detachedLandscapeView.release();
    placeLayoutRoot(m_landscapeView);
    // Named once the layout has its real size in the pane.
    m_landscapeSplitView->setAutosaveName(CVLandscapeSplitViewIdentifier);
}

// The counterpart of switchToLandscapeOrientation, with the same exchange of owners, plus the work
// of fitting the thumbnails' width.
void CVLibraryItemsController::switchToPortraitOrientation(QObject*)
{
    if (!m_itemsPaneView || isPortraitShown())
        return;
    if (m_infoController)
        m_infoController->commitEditing();
    m_infoController = m_wideInfoController.get();
    setItemsArrayController(m_thumbnailsArrayController.get());
    if (UserDefaults::standardUserDefaults().boolForKey(InfoViewVisibleKey))
        m_portraitView->expandWideInfo();
    else
        m_portraitView->collapseWideInfo();
    if (isLandscapeShown()) {
        // Unnamed before it is detached, for the same reason as the portrait split view.
        m_landscapeSplitView->setAutosaveName(QString());
        m_landscapeView->removeFromSuperview();
        m_landscapeView->setParent(nullptr);
        m_detachedLandscapeView.reset(m_landscapeView);
    }
    m_detachedPortraitSplitView.release();
    placeLayoutRoot(m_portraitSplitView);
    movePreviewInto(m_portraitPreviewContainer);
    // Settles the subviews at the new size before a divider position is chosen.
    m_portraitSplitView->adjustSubviews();
    // Without a saved layout the thumbnails start at their usual width.
    if (!UserDefaults::standardUserDefaults().objectForKey(SplitView::autosaveKeyForName(CVPortraitSplitViewIdentifier)).isValid())
        m_portraitSplitView->setPosition(CVDefaultThumbnailsListWidth, 0);
    // Comes after the starting width, which applies only where nothing was saved. The two steps
    // that follow fit the subviews again and keep the preview at its least width, wherever the
    // divider then stands.
    m_portraitSplitView->setAutosaveName(CVPortraitSplitViewIdentifier);
    m_portraitSplitView->adjustSubviews();
    // The cast holds because buildLayouts always fills m_layoutSide with a LayoutSide.
    static_cast<LayoutSide*>(m_layoutSide.get())->layoutSplitView(m_portraitSplitView);
}

void CVLibraryItemsController::toggleInfo(QObject*)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const bool visible = defaults.boolForKey(InfoViewVisibleKey);
    if (defaults.integerForKey(PreviewOrientationKey) == PortraitOrientation)
        toggleWideInfo();
    else
        toggleTallInfo();
    // The new value is also what the switch methods read when the other layout is shown next.
    defaults.setBool(!visible, InfoViewVisibleKey);
}

void CVLibraryItemsController::toggleWideInfo()
{
    if (!m_portraitView)
        return;
    if (m_portraitView->isWideInfoCollapsed())
        m_portraitView->expandWideInfo();
    else
        m_portraitView->collapseWideInfo();
}

void CVLibraryItemsController::toggleTallInfo()
{
    if (!m_landscapeView)
        return;
    if (m_landscapeView->isTallInfoCollapsed())
        m_landscapeView->expandTallInfo();
    else
        m_landscapeView->collapseTallInfo();
}

// -- Search bar

void CVLibraryItemsController::setSearchBarController(CVSearchBarController* controller)
{
    if (controller == m_searchBarController)
        return;
    // A null controller clears the view too, after which the pane works as one without a search
    // bar.
    m_searchBarController = controller;
    m_searchBarView = controller ? controller->view() : nullptr;
    if (!m_searchBarView || !m_itemsPaneView)
        return;
    // Kept just above the top edge while hidden.
    m_searchBarView->setParent(m_itemsPaneView);
    m_searchBarShown = false;
    // The bar stays shown as a widget even when it is out of sight: lying beyond the top edge, it
    // is clipped by the pane.
    m_searchBarView->show();
    m_searchBarView->raise();
    // Relies on m_searchBarShown being false by now, which places the bar above the edge.
    layoutItemsPaneView();
}

// Judged from where the bar is and not from m_searchBarShown. In a pane 600 high, a bar at y 576
// is visible, as 600 > 576; one at y 600 is not. A bar halfway through its slide counts as
// visible.
bool CVLibraryItemsController::searchBarVisible() const
{
    if (!m_searchBarView || !m_itemsPaneView)
        return false;
    const QRectF bounds = m_itemsPaneView->bounds();
    return bounds.y() + bounds.height() > frameInItemsPane(m_searchBarView).y();
}

// Slides the bar in or out and fits the layout's height to it. Callers have already checked that
// the bar and the pane exist.
void CVLibraryItemsController::moveSearchBar(bool shown)
{
    const QRectF bounds = m_itemsPaneView->bounds();
    const double barHeight = searchBarHeight();
    const double barY = bounds.y() + bounds.height() - (shown ? barHeight : 0.0);
    const QRectF barFrame(bounds.x(), barY, bounds.width(), barHeight);
    QWidget* root = UserDefaults::standardUserDefaults().integerForKey(PreviewOrientationKey) == PortraitOrientation
                        ? static_cast<QWidget*>(m_portraitSplitView.data())
                        : static_cast<QWidget*>(m_landscapeView.data());
    QRectF rootFrame = frameInItemsPane(root);
    // Only the height changes. The lower edge stays, so the root's top follows the bar: with a bar
    // of 24 in a pane of 600, the root goes from 600 to 576.
    rootFrame.setHeight(std::max(0.0, barY - rootFrame.y()));
    // Set on both paths, as layoutItemsPaneView goes by it at the next resize.
    m_searchBarShown = shown;
    // A root that is not in the pane is left alone; placeLayoutRoot sizes it when it is placed.
    const bool inLayout = root && root->parentWidget() == m_itemsPaneView;
    // With nothing to see, or with a slide already running, the end frames are set at once and no
    // second animation is started.
    if (!m_itemsPaneView->isVisible() || m_searchBarAnimating) {
        setFrameInItemsPane(m_searchBarView, barFrame);
        if (inLayout)
            setFrameInItemsPane(root, rootFrame);
        return;
    }
    // Plain widgets move in their parent's coordinates, views in the pane's own.
    const auto target = [this](QWidget* widget, const QRectF& frame) {
        ViewAnimation::Target moving;
        moving.target = widget;
        moving.endFrame = qobject_cast<View*>(widget) ? frame : QRectF(geometryForItemsPaneFrame(frame));
        return moving;
    };
    QList<ViewAnimation::Target> targets{target(m_searchBarView, barFrame)};
    if (inLayout)
        targets.append(target(root, rootFrame));
    ViewAnimation animation(targets);
    animation.setDuration(SearchBarAnimationDuration);
    // Blocking, so startAnimation returns only when the slide is over, and the flag around it
    // covers the whole of it.
    animation.setAnimationBlockingMode(ViewAnimation::BlockingMode::Blocking);
    m_searchBarAnimating = true;
    animation.startAnimation();
    m_searchBarAnimating = false;
    // Where the animation was cut short, the frames are set outright.
    setFrameInItemsPane(m_searchBarView, barFrame);
    if (inLayout)
        setFrameInItemsPane(root, rootFrame);
}

void CVLibraryItemsController::showSearchBar()
{
    // A bar already in sight is left alone, and so is the content.
    if (!m_searchBarView || !m_itemsPaneView || searchBarVisible())
        return;
    moveSearchBar(true);
    // Shows the kept results, which means an empty list until showSearchResults has delivered
    // some.
    bindItemsArrayControllersToSearch();
}

void CVLibraryItemsController::hideSearchBar()
{
    // Without this check, a call with the bar already hidden would bind the groups again for
    // nothing.
    if (!m_searchBarView || !m_itemsPaneView || !searchBarVisible())
        return;
    moveSearchBar(false);
    // The kept results are not cleared here; endSearch does that before it calls this method.
    bindItemsArrayControllersToSource();
}
