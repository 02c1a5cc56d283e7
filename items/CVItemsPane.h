#pragma once

#include <QList>

class CVGroup;
class CVItem;
class QWidget;

namespace platform {
class Window;
}

// What the items array controllers ask of the items pane that owns them: the source list's selection,
// the search bar, the preview pane beside the tables, the item tabs and the window their sheets belong
// to. Every answer has a default that behaves as a pane without that part (no search bar, no preview, no
// encrypted item being viewed), so a controller works on its own in a test.
class CVItemsPane {
public:
    virtual ~CVItemsPane() = default;

    // The groups selected in the visible source list, in the list's order, and a reload of that list.
    virtual QList<CVGroup*> selectedGroups() const { return {}; }
    virtual void reloadSourceList() {}

    // Whether the search bar shows, and its request's group scope (0: the whole library).
    virtual bool isSearchBarVisible() const { return false; }
    virtual int searchGroupScope() const { return 1; }

    // Around bulk changes of the library the controllers' content is let go and taken again.
    virtual void unbindItemsArrayControllers() {}
    virtual void bindItemsArrayControllers() {}

    // Encrypts a viewed item again before it moves; false keeps the item where it is (the pane has told
    // the user why).
    virtual bool hideViewedItem(CVItem* item)
    {
        (void)item;
        return true;
    }
    // Opens the items in item tabs.
    virtual void showTabsForItems(const QList<CVItem*>& items) { (void)items; }

    // The preview pane: whether its editor may let the shown item go (pending edits committed), saving
    // the shown item, paging it by the space bar, and the view the editor wants the focus in.
    virtual bool previewCanSaveChanges() { return true; }
    virtual void savePreviewedItem() {}
    virtual bool canScrollPreviewUp() const { return false; }
    virtual bool canScrollPreviewDown() const { return false; }
    virtual void scrollPreviewUp() {}
    virtual void scrollPreviewDown() {}
    virtual QWidget* previewInitialFirstResponder() const { return nullptr; }
};
