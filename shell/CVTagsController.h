#pragma once

#include "platform/store/SortDescriptor.h"
#include "platform/ui/menu/MenuDelegate.h"
#include "shell/CVSourceController.h"
#include "util/ui/CVTagsOutlineView.h"
#include "util/ui/CVTagsSourceHeaderView.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class CVGroup;
class CVLibrary;
class CVTagBundle;
class CVTagsTreeController;

namespace platform {
class FunctionObserver;
class ManagedObjectContext;
class Menu;
class SearchField;
class View;
}

// The tags list: the second source list of the library window, an outline of the library's tag bundles
// with their tags (and, under the system bundles, the groups that belong to them). It decides which
// bundles are shown and in which order, searches in the tags, removes tags and bundles (asking first where
// the settings say so), hides system bundles, and follows the model's changes. Its selection (kept,
// saved and announced by the source-list base) is what the items pane shows.
//
// A pane of a CVTagsSourceHeaderView (util/ui: the header with a search button at its left end), a search bar
// made on first use that slides out from behind the header (the outline follows it), and a CVTagsOutlineView
// (util/ui: a bundle row, which cannot be selected, still gets its context menu and is framed while it is
// open; rows drag out as move inside the program, copy outside; an edited name goes to the delegate). The
// bundles shown are the user bundles and the "Tags" bundle, and with "ShowSystemTags" the other system
// bundles that are not hidden and hold members. Renames go through the model's validation and a refusal ("A
// tag with that name already exists.") is shown through the alert presenter; removals ask as
// "ConfirmTagDelete", "ConfirmTagBundleDelete" and "ConfirmLabelDelete" say, a removed user bundle's tags
// become unfiled, a system bundle is hidden, and one tag, label or group goes through the base's removal,
// whose tag path ends in the list's hooks. The list follows the bundles' member and visibility notices,
// renames, undo and redo, moves into and out of the trash (with "ShowTrashTags" off) and the settings;
// item-membership notices come coalesced, so any of them reloads the tree once the event-loop pass is over.
// The window opens it on the saved groups it shows, else on the library group.
class CVTagsController : public CVSourceController, public platform::MenuDelegate {
    Q_OBJECT

public:
    static inline const QString CVTagsSortOrderKey = QStringLiteral("TagsSortOrder");
    static inline const QString CVShowSystemTagsKey = QStringLiteral("ShowSystemTags");
    static inline const QString CVShowTrashTagsKey = QStringLiteral("ShowTrashTags");
    static inline const QString CVConfirmTagBundleDeleteKey = QStringLiteral("ConfirmTagBundleDelete");

    explicit CVTagsController(CVLibrary* library, QObject* parent = nullptr);
    ~CVTagsController() override;

    // The pane: header, search bar (once shown) and outline. Made on first use; the caller's view tree owns it.
    platform::View* view();
    CVTagsOutlineView* tagsOutline();
    CVTagsOutlineView* sourceView() override { return tagsOutline(); }
    CVTagsSourceHeaderView* sourceListHeader() override;
    CVTagsTreeController* tagsTreeController() const { return m_treeController.get(); }
    platform::SearchField* searchField() const;

    // What the window does for the commands that belong to the groups list: show a group there, open
    // the smart-group editor.
    using GroupHandler = std::function<void(CVGroup* group)>;
    void setShowInGroupsHandler(GroupHandler handler) { m_showInGroups = std::move(handler); }
    void setSmartGroupEditor(GroupHandler editor) { m_smartGroupEditor = std::move(editor); }
    void editSmartGroup(CVGroup* group);

    // -- The bundles shown, in the library's order (the outline sorts them).
    QList<CVTagBundle*> tagBundles() const { return m_tagBundles; }
    // Takes the user bundles, and the system bundles that are visible ("Tags" always; with "ShowSystemTags"
    // the others not hidden and holding members); during a search only bundles with a matching child.
    void updateTagBundles();
    // One bundle's children read again, the selection kept.
    void updateTagBundle(CVTagBundle* bundle);
    // Rebuilds the tree, keeping the selected objects that are still shown.
    void reload() override;

    // -- Order: "TagsSortOrder" 0 (and any other value) by name then count, 1 by count then name, 2 by
    //    kind then name; the same at every level.
    static QList<platform::SortDescriptor> tagSortDescriptors(qint64 order);
    QList<platform::SortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    void updateSortDescriptors();

    // -- Selection: selects the group's row, if the outline shows one; no bundle can be selected.
    void selectGroup(CVGroup* group) override;
    bool canSelectGroup(CVGroup* group) const;

    // -- Search.
    QString searchString() const { return m_searchString; }
    bool searchVisible() const { return m_searchVisible; }
    void setSearchVisible(bool visible);
    // As typing text in the search field and sending its action.
    void searchForString(const QString& text);

    // -- Removal.
    bool canRemove() const override;
    // A system bundle is hidden; a user bundle with tags asks first ("ConfirmTagBundleDelete"), then its
    // tags go to the "Tags" bundle and it is deleted.
    void removeBundle(CVTagBundle* bundle);
    // Tags are deleted (asking first with "ConfirmTagDelete"); their items stay. The selection moves to
    // the tag row above the removed rows, else the one below. One selected object that is no bundle goes
    // to the base's removal, whose tag path ends in the two hooks below.
    void removeTags(const QList<CVGroup*>& tags);
    void removeTagsAnimationDidEnd(const QList<CVGroup*>& tags) override;
    void removeTagsAlertDidEnd(int returnCode, const QList<CVGroup*>& tags) override;
    void showRemoveAnimationForGroup(CVGroup* group, const std::function<void()>& didEnd) override;

    // -- Commands.
    Q_INVOKABLE void showSearchField(QObject* sender);
    Q_INVOKABLE void toggleSearch(QObject* sender);
    Q_INVOKABLE void searchTags(QObject* sender);
    Q_INVOKABLE void showInGroups(QObject* sender);
    Q_INVOKABLE void renameGroup(QObject* sender) override;
    Q_INVOKABLE void remove(QObject* sender) override;
    Q_INVOKABLE void sortByName(QObject* sender);
    Q_INVOKABLE void sortByItemCount(QObject* sender);
    Q_INVOKABLE void sortByType(QObject* sender);
    Q_INVOKABLE void toggleSystemTags(QObject* sender);
    Q_INVOKABLE void addTagBundle(QObject* sender);
    Q_INVOKABLE void renameTagBundle(QObject* sender);
    Q_INVOKABLE void removeTagBundle(QObject* sender);
    Q_INVOKABLE void editSmartGroup(QObject* sender);
    bool validateMenuItem(platform::MenuItem* item) override;
    // The list's menu: a check mark on the current sort order, the system tags entry titled by the setting.
    void menuNeedsUpdate(platform::Menu* menu) override;
    platform::Menu* contextMenu() const { return m_contextMenu; }

private:
    void buildView();
    void buildContextMenu();
    void observeModel();
    void layoutPane();
    // The outline below the header, or below the search bar while the bar shows (also while it slides).
    void layoutOutline();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void finishRemovingTags(const QList<CVGroup*>& tags);
    void deleteBundle(CVTagBundle* bundle);
    // Whether folder is the trash folder or lies inside it.
    static bool folderIsInTrash(const platform::Object* folder);
    void trashMembershipMayHaveChanged(const platform::Object* newFolder, const platform::Object* oldFolder);
    bool confirm(const QString& message, const QString& informative) const;

    std::unique_ptr<CVTagsTreeController> m_treeController;
    QPointer<platform::View> m_view;
    QPointer<CVTagsSourceHeaderView> m_header;
    QPointer<CVTagsOutlineView> m_outline;
    QPointer<platform::View> m_searchContainer;
    QPointer<platform::SearchField> m_searchField;
    QPointer<platform::Menu> m_contextMenu;
    QList<CVTagBundle*> m_tagBundles;
    QList<platform::SortDescriptor> m_sortDescriptors;
    QString m_searchString;
    bool m_searchVisible = false;
    bool m_reloading = false;
    bool m_searchSliding = false;
    bool m_destroying = false;
    GroupHandler m_showInGroups;
    GroupHandler m_smartGroupEditor;
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_defaultsObservers;
};
