/*
 * Switches a pane between a tree of groups and a list of items, and fills that list from the
 * selected group or from a search. Text in the field goes through search, which sets the request's
 * term and the content source; a double-clicked group goes through setSelectedGroup.
 * refreshContent turns the current source into objects for the items controller, while showView
 * swaps the visible view and moves the focus. Notifications from the request and from groups
 * trigger further refreshes, and a timer spaces out those for result batches. The views are built,
 * and the notifications hooked up, on the first call to view.
 */
#include "shelf/CVShelfLibraryController.h"

#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Accessors.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "search/CVSearchRequest.h"
#include "shelf/CVHUDPopUpButton.h"
#include "shelf/CVHUDProgressIndicator.h"
#include "shelf/CVHUDScroller.h"
#include "shelf/CVHUDSearchField.h"
#include "shelf/CVShelfItemsController.h"
#include "shelf/CVShelfLibraryGroupsController.h"
#include "shelf/CVShelfOutlineView.h"
#include "shelf/CVShelfPaneHost.h"
#include "shelf/CVShelfTableView.h"
#include "util/ui/ViewExtensions.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr int SearchFieldHeight = 22;
constexpr int SpinnerSize = 16;
constexpr int PathPopupHeight = 20;

// The pane: the search field and its spinner across the top, the box below.
class ShelfLibraryPaneView : public View {
public:
    explicit ShelfLibraryPaneView(const QRectF& frame) : View(frame) {}
    // These clear themselves when a widget is deleted, and start out null, so a resize that comes
    // before buildView has assigned them or during teardown skips the missing parts.
    QPointer<QWidget> field;
    QPointer<QWidget> spinner;
    QPointer<QWidget> box;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        const int width = this->width();
        // In a pane 240 wide the field is 212 wide and ends at 216, and the spinner starts at 220,
        // leaving a gap of 4. The spinner's top is 4 + (22 - 16) / 2 = 7, which centres it on the
        // field. The clamp keeps a pane narrower than 28 from giving the field a negative width.
        if (field)
            field->setGeometry(4, 4, std::max(0, width - 8 - SpinnerSize - 4), SearchFieldHeight);
        if (spinner)
            spinner->setGeometry(width - 4 - SpinnerSize, 4 + (SearchFieldHeight - SpinnerSize) / 2, SpinnerSize, SpinnerSize);
        if (box)
            box->setGeometry(0, 4 + SearchFieldHeight + 4, width, std::max(0, height() - SearchFieldHeight - 8));
    }
};

// The box: shows one view at a time, filling it.
class ShelfLibraryBox : public View {
public:
    explicit ShelfLibraryBox(const QRectF& frame) : View(frame) {}
    QPointer<QWidget> content;

    // Swaps the visible view without deleting the old one: it is hidden but remains a child of the
    // box, ready to be shown again, and would be deleted along with the box.
    void setContent(QWidget* widget)
    {
        if (content == widget)
            return;
        if (content)
            content->hide();
        content = widget;
        if (widget) {
            // In Qt, setParent hides the widget, so show has to come after it. The geometry is set
            // in between because a view that was out of the box has missed its resizes.
            widget->setParent(this);
            widget->setGeometry(rect());
            widget->show();
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        if (content)
            content->setGeometry(rect());
    }
};

// The items view: the path pop-up above the table.
class ShelfItemsView : public View {
public:
    explicit ShelfItemsView(const QRectF& frame) : View(frame) {}
    QPointer<QWidget> popup;
    QPointer<QWidget> table;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        if (popup)
            popup->setGeometry(4, 0, std::max(0, width() - 8), PathPopupHeight);
        // The table starts 4 below the pop-up, at 24, and takes what is left: 296 of a height of
        // 320.
        if (table)
            table->setGeometry(0, PathPopupHeight + 4, width(), std::max(0, height() - PathPopupHeight - 4));
    }
};

// Prefers the platform window's first responder, which showView consults through isFirstResponder,
// and falls back to plain Qt focus for a view that is in no such window. Null is ignored.
void focusView(QWidget* view)
{
    if (!view)
        return;
    if (Window* window = HSExtensions::windowOfView(view))
        window->makeFirstResponder(view);
    else
        view->setFocus(Qt::OtherFocusReason);
}

} // namespace

CVShelfLibraryController::CVShelfLibraryController(QObject* parent)
    : QObject(parent)
    , m_library(CVLibraryManager::sharedManager().library())
    , m_groupsController(std::make_unique<CVShelfLibraryGroupsController>())
    , m_itemsController(std::make_unique<CVShelfItemsController>())
{
    m_searchRequest = CVSearchRequest::requestWithIdentifier(CVSearchRequest::CVShelfSearchIdentifier);
    m_searchRequest->setGroupScope(0);
    m_searchRequest->setContentScope(0);
    m_groupsController->setShelfLibraryController(this);
    m_resultsTimer = new QTimer(this);
    m_resultsTimer->setSingleShot(true);
    m_resultsTimer->setInterval(ResultsRefreshMs);
    // Runs when an interval ends. A batch that arrived meanwhile is listed now and a new interval
    // begins; if none did, the single-shot timer stays stopped, so the next batch is listed
    // without delay.
    connect(m_resultsTimer, &QTimer::timeout, this, [this] {
        if (!m_resultsPending)
            return;
        m_resultsPending = false;
        if (m_contentSource == ContentSource::Search)
            refreshContent();
        m_resultsTimer->start();
    });
}

CVShelfLibraryController::~CVShelfLibraryController()
{
    // The observers' lambdas capture this, so they must be gone before the members they use are.
    // One call is enough because awakeFromNib registered them all under this.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Keeps the field from calling back into a half-destroyed controller while the views are torn
    // down.
    if (m_searchField)
        m_searchField->setSearchDelegate(nullptr);
    // The groups view goes with its controller; the pane's own views go first, before their controllers.
    if (m_view)
        groupsView()->setParent(nullptr);
    delete m_view;
    // The items view has no parent until showView first puts it in the box, so deleting the pane
    // does not free one that was never shown.
    delete m_itemsView;
}

// Answers the request obtained in the constructor only while it is still the one registered under
// the shelf's identifier, and null otherwise. Callers must check: without a request no term is
// set, and the results count as empty.
CVSearchRequest* CVShelfLibraryController::searchRequest() const
{
    return CVSearchRequest::searchRequestWithIdentifier(CVSearchRequest::CVShelfSearchIdentifier) == m_searchRequest ? m_searchRequest
                                                                                                                       : nullptr;
}

// Builds the pane on first use. The accessors for parts created by buildView call this first, so
// they can be used in whatever order.
View* CVShelfLibraryController::view()
{
    if (!m_view)
        buildView();
    return m_view;
}

CVHUDSearchField* CVShelfLibraryController::searchField()
{
    view();
    return m_searchField;
}

CVHUDProgressIndicator* CVShelfLibraryController::searchProgress()
{
    view();
    return m_searchProgress;
}

View* CVShelfLibraryController::groupsView()
{
    return m_groupsController->view();
}

CVShelfOutlineView* CVShelfLibraryController::groupsOutline()
{
    return m_groupsController->groupsOutline();
}

View* CVShelfLibraryController::itemsView()
{
    view();
    return m_itemsView;
}

CVShelfTableView* CVShelfLibraryController::itemsTable()
{
    view();
    return m_itemsTable;
}

CVHUDPopUpButton* CVShelfLibraryController::pathPopup()
{
    view();
    return m_pathPopup;
}

CVShelfLibraryGroupsController* CVShelfLibraryController::groupsController()
{
    return m_groupsController.get();
}

// Builds the pane too, because the items controller gets its table and pop-up only in
// awakeFromNib.
CVShelfItemsController* CVShelfLibraryController::itemsController()
{
    view();
    return m_itemsController.get();
}

// Does not build the pane, so the answer is null until something else has.
QWidget* CVShelfLibraryController::contentView() const
{
    auto* box = static_cast<ShelfLibraryBox*>(m_contentBox.data());
    return box ? box->content.data() : nullptr;
}

void CVShelfLibraryController::buildView()
{
    auto* pane = new ShelfLibraryPaneView(QRectF(0, 0, 240, 360));
    // Assigned before the rest is built, so that a call to view made during the wiring below
    // returns this pane instead of building a second one.
    m_view = pane;
    m_searchField = new CVHUDSearchField(QRectF(0, 0, 200, SearchFieldHeight), pane);
    m_searchField->setPlaceholderString(localizedString("Search Library"));
    m_searchField->setSendsSearchStringImmediately(true);
    m_searchProgress = new CVHUDProgressIndicator(QRectF(0, 0, SpinnerSize, SpinnerSize), pane);
    m_searchProgress->awakeFromNib();
    auto* box = new ShelfLibraryBox(QRectF(0, 0, 240, 320));
    box->setParent(pane);
    m_contentBox = box;
    pane->field = m_searchField;
    pane->spinner = m_searchProgress;
    pane->box = box;

    auto* items = new ShelfItemsView(QRectF(0, 0, 240, 320));
    m_itemsView = items;
    m_pathPopup = new CVHUDPopUpButton(QRectF(0, 0, 200, PathPopupHeight), false, items);
    m_itemsTable = new CVShelfTableView(items);
    m_itemsTable->setFrameShape(QFrame::NoFrame);
    QPalette palette = m_itemsTable->palette();
    // Both steps are needed for what lies behind the table to show through: a transparent base
    // colour, and a viewport that does not fill itself.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_itemsTable->setPalette(palette);
    m_itemsTable->viewport()->setAutoFillBackground(false);
    m_itemsTable->setVerticalScrollBar(new CVHUDScroller(Qt::Vertical));
    m_itemsTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    items->popup = m_pathPopup;
    items->table = m_itemsTable;
    items->hide();
    pane->resize(pane->size());
    // The same place resizeEvent works out for a pane of 240 by 360: top 30, height 330.
    box->setGeometry(0, SearchFieldHeight + 8, 240, 360 - SearchFieldHeight - 8);
    awakeFromNib();
}

// Connects the finished views, so it must run after buildView has created them. The groups view is
// the box's first content and is set directly, not through showView, which would also move the
// focus.
void CVShelfLibraryController::awakeFromNib()
{
    m_itemsController->awakeFromNib(m_itemsTable, m_pathPopup, this);
    m_searchField->setTarget(this);
    m_searchField->setAction(QStringLiteral("search:"));
    m_searchField->setSearchDelegate(this);
    static_cast<ShelfLibraryBox*>(m_contentBox.data())->setContent(groupsView());
    groupsOutline()->setDoubleAction([this](TableView*) { groupDoubleClicked(groupsOutline()); });

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, CVShelfPaneHost::CVShelfWindowDidCloseTabNotification, nullptr,
                       [this](const Notification&) { shelfDidCloseTab(); });
    center.addObserver(this, QStringLiteral("CVActiveLibraryDidChangeNotification"), nullptr, [this](const Notification&) {
        setLibrary(CVLibraryManager::sharedManager().library());
        setSelectedGroup(nullptr);
    });
    // The observers given m_searchRequest hear that request alone, so searches run elsewhere do
    // not move this pane's spinner or list.
    center.addObserver(this, CVSearchRequest::CVSearchRequestDidStartNotification, m_searchRequest, [this](const Notification&) {
        m_searchProgress->startAnimation(nullptr);
    });
    for (const QString& name : { CVSearchRequest::CVSearchRequestDidEndNotification, CVSearchRequest::CVSearchRequestDidCancelNotification })
        center.addObserver(this, name, m_searchRequest, [this](const Notification&) {
            m_searchProgress->stopAnimation(nullptr);
            // The last refresh happens right here, so a waiting one is dropped; otherwise the
            // timer would list the same results a second time.
            m_resultsTimer->stop();
            m_resultsPending = false;
            if (m_contentSource == ContentSource::Search)
                refreshContent();
        });
    center.addObserver(this, CVSearchRequest::CVSearchRequestDidFindResultsNotification, m_searchRequest,
                       [this](const Notification&) { searchDidFindResults(); });
    // Listens to changes in whichever group, not just the selected one, and reloads the list from
    // the selected group.
    center.addObserver(this, CVGroup::CVGroupItemsDidChangeNotification, nullptr, [this](const Notification&) {
        if (m_contentSource == ContentSource::Group && m_selectedGroup)
            refreshContent();
    });
}

// Limits how often a running search refreshes the list. The first batch is listed at once and
// starts an interval; if two more arrive before it ends, they only set the pending flag, and the
// timer lists both with a single refresh.
void CVShelfLibraryController::searchDidFindResults()
{
    if (m_contentSource != ContentSource::Search)
        return;
    if (m_resultsTimer->isActive()) {
        m_resultsPending = true;
        return;
    }
    refreshContent();
    m_resultsTimer->start();
}

void CVShelfLibraryController::setLibrary(CVLibrary* library)
{
    m_library = library;
}

// Chooses the group to list and shows its items; null goes back to the groups. The list is
// refilled before it is shown, so it does not appear with the previous group's items.
void CVShelfLibraryController::setSelectedGroup(CVGroup* group)
{
    view();
    m_selectedGroup = group;
    if (m_contentSource == ContentSource::Group)
        refreshContent();
    m_itemsController->updatePathPopup();
    showView(group ? static_cast<QWidget*>(m_itemsView) : static_cast<QWidget*>(groupsView()));
}

void CVShelfLibraryController::search(QObject*)
{
    view();
    const QString term = m_searchField->stringValue();
    // Batches announced while the source is still Group are ignored by searchDidFindResults, but
    // nothing is lost: setContentSource below reads everything the request has found by then.
    if (CVSearchRequest* request = searchRequest())
        request->setSearchTerm(term);
    // A search leaves the chosen group for good: emptying the field afterwards shows the groups
    // with an empty item list, not the group that was open before.
    m_selectedGroup = nullptr;
    m_itemsController->updatePathPopup();
    if (!term.isEmpty()) {
        setContentSource(ContentSource::Search);
        showView(m_itemsView);
    } else {
        setContentSource(ContentSource::Group);
        showView(groupsView());
    }
}

void CVShelfLibraryController::clearSearch()
{
    view();
    if (CVSearchRequest* request = searchRequest())
        request->setSearchTerm(QString());
    // Must come before the call to search, which reads the term back from the field.
    m_searchField->setStringValue(QString());
    search(nullptr);
}

void CVShelfLibraryController::setContentSource(ContentSource source)
{
    m_contentSource = source;
    // Forces a full listing on the next refresh. Otherwise a new term whose results include all
    // the listed ones would be taken for the old search having grown.
    m_listingResults = false;
    refreshContent();
}

// Gives the items controller the current source's objects, either as a whole new content or, for a
// growing search, as additions. The found items are a set without order; arranging them is left to
// the items controller.
void CVShelfLibraryController::refreshContent()
{
    QVariantList objects;
    if (m_contentSource == ContentSource::Search) {
        CVSearchRequest* request = searchRequest();
        const QSet<CVItem*> found = request ? request->foundItems() : QSet<CVItem*>();
        // Results that only grew: the new ones join the list where they belong.
        const bool grew = m_listingResults && found.size() >= m_listedResults.size()
                          && std::all_of(m_listedResults.begin(), m_listedResults.end(), [&](CVItem* item) { return found.contains(item); });
        // With A and B listed and A, B and C found, only C is added, and the rows already shown
        // stay in place. With A and C found, B has gone, so the whole content is replaced. When
        // nothing is new, the added list is empty.
        if (grew) {
            for (CVItem* item : found)
                if (!m_listedResults.contains(item))
                    objects.append(fromObject(item));
            m_listedResults = found;
            m_itemsController->addObjects(objects);
            return;
        }
        objects.reserve(found.size());
        for (CVItem* item : found)
            objects.append(fromObject(item));
        m_listedResults = found;
        m_listingResults = true;
    } else {
        // Group items are not results, so the record is emptied and a later search cannot be
        // compared with a stale one.
        m_listedResults.clear();
        m_listingResults = false;
        if (m_selectedGroup) {
            const QList<CVItem*> items = m_selectedGroup->items();
            objects.reserve(items.size());
            for (CVItem* item : items)
                objects.append(fromObject(item));
        }
    }
    m_itemsController->setContent(objects);
}

// Does nothing when the view is already showing, so repeated searches and refreshes leave the
// focus where it is.
void CVShelfLibraryController::showView(QWidget* view)
{
    auto* box = static_cast<ShelfLibraryBox*>(m_contentBox.data());
    if (!box || box->content == view)
        return;
    // Comes before the focus change, since a view shown for the first time is in no window until
    // the box adopts it.
    box->setContent(view);
    // Typing in the field keeps the focus there while the results appear.
    if (!HSExtensions::isFirstResponder(m_searchField))
        focusView(view == m_itemsView ? static_cast<QWidget*>(m_itemsTable) : static_cast<QWidget*>(groupsOutline()));
}

void CVShelfLibraryController::makeSearchFieldFirstResponder()
{
    focusView(searchField());
}

void CVShelfLibraryController::groupDoubleClicked(QObject*)
{
    CVShelfOutlineView* outline = groupsOutline();
    // Negative when the double click was not on a row. Rows whose object is not a group are passed
    // over by the cast below.
    const qsizetype row = outline->clickedRow();
    if (row < 0)
        return;
    if (auto* group = dynamic_cast<CVGroup*>(toObject(outline->itemAtRow(row))))
        setSelectedGroup(group);
}

QWidget* CVShelfLibraryController::firstResponderView()
{
    view();
    return contentView() == m_itemsView ? static_cast<QWidget*>(m_itemsTable) : static_cast<QWidget*>(groupsOutline());
}

// Returns the pane to its starting state: no search, no group, the tree collapsed and scrolled to
// the top, and the focus on the tree even if the search field had it.
void CVShelfLibraryController::shelfDidCloseTab()
{
    clearSearch();
    setSelectedGroup(nullptr);
    CVShelfOutlineView* outline = groupsOutline();
    // Goes from the last row up because collapsing an item removes rows below it; the smaller
    // indexes still to be visited stay valid.
    for (qsizetype row = outline->numberOfRows() - 1; row >= 0; --row)
        outline->collapseItem(outline->itemAtRow(row), true);
    if (outline->numberOfRows() > 0)
        outline->scrollRowToVisible(0);
    focusView(outline);
}

// -- Search field delegate.

bool CVShelfLibraryController::searchFieldDidPressEnterWithEvent(CVHUDSearchField*, const Event& event)
{
    m_itemsController->openSelectedItemsWithEvent(event);
    return true;
}

// Without a search term the answer is a definite no, so the field cannot move the selection in a
// group's list. Paging, further down, has no such condition and depends only on whether the table
// can scroll.
std::optional<bool> CVShelfLibraryController::searchFieldCanSelectPreviousResult(CVHUDSearchField*)
{
    CVSearchRequest* request = searchRequest();
    if (!request || request->searchTerm().isEmpty())
        return false;
    return m_itemsController->canSelectPrevious();
}

bool CVShelfLibraryController::searchFieldSelectPreviousResult(CVHUDSearchField*)
{
    m_itemsController->selectPrevious(nullptr);
    return true;
}

std::optional<bool> CVShelfLibraryController::searchFieldCanSelectNextResult(CVHUDSearchField*)
{
    CVSearchRequest* request = searchRequest();
    if (!request || request->searchTerm().isEmpty())
        return false;
    return m_itemsController->canSelectNext();
}

bool CVShelfLibraryController::searchFieldSelectNextResult(CVHUDSearchField*)
{
    m_itemsController->selectNext(nullptr);
    return true;
}

std::optional<bool> CVShelfLibraryController::searchFieldCanPageUpResults(CVHUDSearchField*)
{
    return HSExtensions::canScrollUp(m_itemsTable);
}

bool CVShelfLibraryController::searchFieldPageUpResults(CVHUDSearchField*)
{
    HSExtensions::scrollUp(m_itemsTable);
    return true;
}

std::optional<bool> CVShelfLibraryController::searchFieldCanPageDownResults(CVHUDSearchField*)
{
    return HSExtensions::canScrollDown(m_itemsTable);
}

bool CVShelfLibraryController::searchFieldPageDownResults(CVHUDSearchField*)
{
    HSExtensions::scrollDown(m_itemsTable);
    return true;
}
