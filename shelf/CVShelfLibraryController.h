#pragma once

#include "shelf/CVHUDSearchFieldDelegate.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

class CVGroup;
class CVHUDPopUpButton;
class CVHUDProgressIndicator;
class CVHUDSearchField;
class CVItem;
class CVLibrary;
class CVSearchRequest;
class CVShelfBrowseController;
class CVShelfItemsController;
class CVShelfLibraryGroupsController;
class CVShelfOutlineView;
class CVShelfTableView;

namespace platform {
class View;
}

// The Library pane of the shelf: a search field above a box that shows either the library's groups list or
// an item list with a path pop-up. Opening a group (double click, Return, Enter or space in the list, the
// path pop-up) shows its items; typing in the field searches the whole library with the pane's own search
// request (registered as CVShelfSearchIdentifier) and lists what it finds as the results arrive, while the
// focus stays in the field; an empty field goes back to the groups list. Return in the field opens the
// selected items, the arrows move through the results while a term is typed, Page Up and Page Down scroll
// them. The spinner turns from the request's start to its end or cancel. While results arrive the list
// takes them at most every tenth of a second, and all of them when the search ends; what arrives is put
// into its place among the rows already shown.
//
// Each close of the shelf empties the search and returns to the collapsed groups list, scrolled to the
// top; a library switch returns to the new library's groups list. The list's content follows the
// selected group only until the next search, which decides it anew. Main thread.
//
// One pane exists at a time: a second one registers its own request in place of the first one's, and the
// first pane's field then searches nothing.
class CVShelfLibraryController : public QObject, public CVHUDSearchFieldDelegate {
    Q_OBJECT

public:
    explicit CVShelfLibraryController(QObject* parent = nullptr);
    ~CVShelfLibraryController() override;

    // The pane's view (built on first use) and its parts.
    platform::View* view();
    CVHUDSearchField* searchField();
    CVHUDProgressIndicator* searchProgress();
    platform::View* groupsView();
    CVShelfOutlineView* groupsOutline();
    platform::View* itemsView();
    CVShelfTableView* itemsTable();
    CVHUDPopUpButton* pathPopup();
    CVShelfLibraryGroupsController* groupsController();
    CVShelfItemsController* itemsController();
    // The view the box shows now.
    QWidget* contentView() const;

    CVShelfBrowseController* browseController() const { return m_browseController; }
    void setBrowseController(CVShelfBrowseController* controller) { m_browseController = controller; }
    CVLibrary* library() const { return m_library; }
    void setLibrary(CVLibrary* library);
    // The pane's request while it is still the one registered under CVShelfSearchIdentifier; null after
    // another pane replaced it.
    CVSearchRequest* searchRequest() const;

    CVGroup* selectedGroup() const { return m_selectedGroup; }
    // The group whose items are open (the items view), or none (the groups view).
    void setSelectedGroup(CVGroup* group);

    // The field's action: with text, the found items in the items view; without, the groups view.
    Q_INVOKABLE void search(QObject* sender);
    // Empties the term and the field, then runs the action.
    void clearSearch();
    void makeSearchFieldFirstResponder();
    Q_INVOKABLE void groupDoubleClicked(QObject* sender);
    // The items table while the items view is shown, otherwise the groups outline.
    QWidget* firstResponderView();

    // -- Search field delegate.
    bool searchFieldDidPressEnterWithEvent(CVHUDSearchField* field, const platform::Event& event) override;
    std::optional<bool> searchFieldCanSelectPreviousResult(CVHUDSearchField* field) override;
    bool searchFieldSelectPreviousResult(CVHUDSearchField* field) override;
    std::optional<bool> searchFieldCanSelectNextResult(CVHUDSearchField* field) override;
    bool searchFieldSelectNextResult(CVHUDSearchField* field) override;
    std::optional<bool> searchFieldCanPageUpResults(CVHUDSearchField* field) override;
    bool searchFieldPageUpResults(CVHUDSearchField* field) override;
    std::optional<bool> searchFieldCanPageDownResults(CVHUDSearchField* field) override;
    bool searchFieldPageDownResults(CVHUDSearchField* field) override;

private:
    enum class ContentSource { Group, Search };

    void buildView();
    void awakeFromNib();
    void showView(QWidget* view);
    void setContentSource(ContentSource source);
    void refreshContent();
    void shelfDidCloseTab();
    void searchDidFindResults();

    CVShelfBrowseController* m_browseController = nullptr;
    CVLibrary* m_library = nullptr;
    CVGroup* m_selectedGroup = nullptr;
    CVSearchRequest* m_searchRequest = nullptr;
    ContentSource m_contentSource = ContentSource::Group;
    // Results arriving while the list was refreshed less than ResultsRefreshMs ago wait for the timer.
    static constexpr int ResultsRefreshMs = 100;
    QTimer* m_resultsTimer = nullptr;
    bool m_resultsPending = false;
    // The found items the list holds while it shows the search; arriving ones are added to them.
    QSet<CVItem*> m_listedResults;
    bool m_listingResults = false;
    std::unique_ptr<CVShelfLibraryGroupsController> m_groupsController;
    std::unique_ptr<CVShelfItemsController> m_itemsController;
    QPointer<platform::View> m_view;
    QPointer<CVHUDSearchField> m_searchField;
    QPointer<CVHUDProgressIndicator> m_searchProgress;
    QPointer<platform::View> m_contentBox;
    QPointer<platform::View> m_itemsView;
    QPointer<CVShelfTableView> m_itemsTable;
    QPointer<CVHUDPopUpButton> m_pathPopup;
};
