#pragma once

#include "platform/core/Object.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>

class CVHUDSegmentedControl;
class CVItem;
class CVShelfLibraryController;
class CVShelfNoteController;
class CVShelfPaneHost;
class CVShelfQuickLookPresenter;

namespace platform {
class View;
}

// What the open shelf shows while the user browses: a switcher across the top ("Library", "Favorites",
// "Quick Note") and below it the box with the chosen pane. The shelf controller switches panes with
// setSelectedView (0 Library, 1 Favorites, 2 Quick Note), reaches the Quick Note pane to save the note and
// asks it to close the preview. Leaving the Quick Note pane saves the note; showing the Library pane puts
// it back on its groups list. The item lists ask it to show, follow and hide the shelf's Quick Look preview.
//
// The Favorites pane and the Quick Look window join through setFavoritesView and setQuickLookController;
// until the Favorites pane is given, its segment is disabled and choosing pane 1 keeps the pane shown.
// Main thread.
class CVShelfBrowseController : public QObject, public platform::Object {
    Q_OBJECT

public:
    explicit CVShelfBrowseController(QObject* parent = nullptr);
    ~CVShelfBrowseController() override;

    // The browse view (built on first use): the switcher above the box.
    platform::View* view();
    CVHUDSegmentedControl* switcherControl();
    // The view the box shows now.
    QWidget* contentView() const;

    CVShelfPaneHost* shelfWindow() const { return m_shelfWindow; }
    void setShelfWindow(CVShelfPaneHost* window) { m_shelfWindow = window; }
    CVShelfLibraryController* libraryViewController() const { return m_libraryController.get(); }
    CVShelfNoteController* noteViewController() const { return m_noteController.get(); }
    // The Favorites pane's view and the control it starts with; null while there is none.
    QWidget* favoritesView() const { return m_favoritesView; }
    void setFavoritesView(QWidget* view, QWidget* firstResponder);
    CVShelfQuickLookPresenter* quickLookController() const { return m_quickLook; }
    void setQuickLookController(CVShelfQuickLookPresenter* controller) { m_quickLook = controller; }

    unsigned selectedView() const { return m_selectedView; }
    void setSelectedView(unsigned view);

    // The item lists' preview requests: space toggles the preview of an item, zooming from a rectangle
    // in the shelf window's coordinates (given here in screen coordinates); a selection change follows in
    // the open preview or closes it (nil); Escape hides it.
    void showQuickLookPreviewForItem(CVItem* item, const QRectF& screenRect);
    void itemsControllerDidSelectItem(CVItem* item);
    void hideQuickLookPreview();
    bool quickLookPreviewVisible() const;

protected:
    const platform::KeyValueAccessors* accessors() const override;

private:
    void buildView();
    void showPane(QWidget* pane);
    void showLibraryView();
    void showFavoritesView();
    void showNoteView();
    int selectedIndex() const { return int(m_selectedView); }
    void setSelectedIndex(int index) { setSelectedView(unsigned(std::max(0, index))); }

    CVShelfPaneHost* m_shelfWindow = nullptr;
    std::unique_ptr<CVShelfLibraryController> m_libraryController;
    std::unique_ptr<CVShelfNoteController> m_noteController;
    QPointer<QWidget> m_favoritesView;
    QPointer<QWidget> m_favoritesFirstResponder;
    CVShelfQuickLookPresenter* m_quickLook = nullptr;
    unsigned m_selectedView = 0;
    QPointer<platform::View> m_view;
    QPointer<CVHUDSegmentedControl> m_switcher;
    QPointer<platform::View> m_contentBox;
};
